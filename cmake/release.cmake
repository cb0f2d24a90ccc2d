# What the release holds beside the message DLLs and their headers. Nothing of the simulator goes in.
install(TARGETS pj_hardwaretest_impl pj_register DESTINATION .)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/pj_hardwaretest.tlb README.md DESTINATION .)
install(DIRECTORY docs idl DESTINATION . PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${PJ_GENERATED_DIR}/idl/pj_hardwaretest.h ${PJ_GENERATED_DIR}/idl/pj_hardwaretest_i.c DESTINATION include)
install(DIRECTORY ${PJ_GENERATED_DIR}/idl/host DESTINATION include)
