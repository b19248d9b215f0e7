# Code page modules for the character-set tests: a complete one and one
# lacking each resource.
add_library(testcp MODULE ${CMAKE_CURRENT_LIST_DIR}/charsets_module.cpp)
add_library(testcp_no302 MODULE ${CMAKE_CURRENT_LIST_DIR}/charsets_module.cpp)
add_library(testcp_no301 MODULE ${CMAKE_CURRENT_LIST_DIR}/charsets_module.cpp)
target_compile_definitions(testcp_no302 PRIVATE CODEPAGE_WITHOUT_302)
target_compile_definitions(testcp_no301 PRIVATE CODEPAGE_WITHOUT_301)
set_target_properties(testcp testcp_no301 testcp_no302 PROPERTIES PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/modules)
if(TARGET telnet_emulation_tests)
  add_dependencies(telnet_emulation_tests testcp testcp_no301 testcp_no302)
  target_compile_definitions(telnet_emulation_tests PRIVATE
    TEST_CODEPAGE_DIR="${CMAKE_CURRENT_BINARY_DIR}/modules")
endif()
