# Resource-only DLLs, and the headers that give each HRESULT its symbol.

function(pj_add_resource_dll name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
    target_link_options(${name} PRIVATE -nostdlib -Wl,-e,0)
    install(TARGETS ${name} DESTINATION .)
endfunction()

# Runs the message compiler over preamble.mc followed by the given tables, leaving <folder>/<stem>.h and .rc.
function(pj_compile_messages folder stem)
    set(preamble ${PROJECT_SOURCE_DIR}/messages/preamble.mc)
    file(MAKE_DIRECTORY ${folder})
    add_custom_command(
        OUTPUT ${folder}/${stem}.h ${folder}/${stem}.rc
        COMMAND ${CMAKE_COMMAND} -E cat ${preamble} ${ARGN} > ${stem}.mc
        COMMAND ${WINDMC} -b ${stem}.mc
        WORKING_DIRECTORY ${folder}
        DEPENDS ${preamble} ${ARGN}
        COMMENT "Compiling the messages of ${stem}")
endfunction()

# <name>.dll from every table in messages/<name>/. The symbols of x.mc are included as "messages/x.h".
function(pj_add_message_dll name)
    file(GLOB tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/messages/${name}/*.mc)
    foreach(table IN LISTS tables)
        cmake_path(GET table STEM stem)
        pj_compile_messages(${PJ_GENERATED_DIR}/messages ${stem} ${table})
        list(APPEND headers ${PJ_GENERATED_DIR}/messages/${stem}.h)
    endforeach()
    install(FILES ${headers} DESTINATION include/messages)
    add_custom_target(${name}_symbols DEPENDS ${headers})
    add_dependencies(pj_message_symbols ${name}_symbols)

    pj_compile_messages(${CMAKE_CURRENT_BINARY_DIR} ${name} ${tables})
    pj_add_resource_dll(${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
