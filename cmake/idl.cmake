# Headers, GUID definitions and type libraries from IDL.

find_path(WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_DEFAULT_PATH REQUIRED)
find_path(WINE_TLB_DIR stdole2.tlb PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows NO_DEFAULT_PATH REQUIRED)
set(WIDL_COMMAND ${WIDL} --nostdinc -I ${WINE_IDL_DIR} -I ${PROJECT_SOURCE_DIR}/idl -L ${WINE_TLB_DIR})

# A static library of the GUIDs of the given files. The header of idl/x.idl is included as "idl/x.h".
function(pj_add_interfaces target)
    foreach(idl IN LISTS ARGN)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${idl})
        string(REGEX REPLACE "\\.idl$" "" stem ${PJ_GENERATED_DIR}/${name})
        cmake_path(GET stem PARENT_PATH folder)
        file(MAKE_DIRECTORY ${folder})
        file(STRINGS ${idl} included REGEX "^#include ")
        list(TRANSFORM included REPLACE "^#include \"(.*)\"" "${PROJECT_SOURCE_DIR}/idl/\\1")
        add_custom_command(
            OUTPUT ${stem}.h ${stem}_i.c
            COMMAND ${WIDL_COMMAND} -h -o ${stem}.h ${name}
            COMMAND ${WIDL_COMMAND} -u -o ${stem}_i.c ${name}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            DEPENDS ${idl} ${included}
            COMMENT "Compiling ${name}")
        list(APPEND sources ${stem}.h ${stem}_i.c)
    endforeach()
    add_library(${target} STATIC ${sources})
endfunction()

# bin/<name>.tlb from the library block in `idl`; the further arguments are the files that it includes.
function(pj_add_type_library name idl)
    set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.tlb)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${WIDL_COMMAND} -t -o ${output} ${idl}
        DEPENDS ${idl} ${ARGN}
        COMMENT "Making ${name}.tlb")
    add_custom_target(${name}_tlb ALL DEPENDS ${output})
endfunction()
