# Shared helpers for the component CMakeLists.

# The suite's one version (programs, shared libraries, pkg-config files),
# and the system it was built for; no build time, so builds repeat exactly.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ntkit_version.h CONTENT
  "// Generated from the project version.\n#pragma once\n#define NTKIT_VERSION \"${PROJECT_VERSION}\"\n#define NTKIT_SYSTEM \"${CMAKE_SYSTEM_NAME}\"\n")

# ntkit_test(NAME SOURCES src... LIBS lib... [LABELS l...])
# One GoogleTest executable, its cases registered with ctest.
function(ntkit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main pthread)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # gtest_discover_tests splits list-valued properties, so labels and the
  # environment are set by a script ctest runs after the tests are defined.
  set(_props "ENVIRONMENT \"NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR};NTKIT_BINARY_DIR=${CMAKE_BINARY_DIR}\"")
  if(T_LABELS)
    string(APPEND _props " LABELS \"${T_LABELS}\"")
  endif()
  set(_props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${_props_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${_props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_props_file})
endfunction()

# ntkit_fuzz(NAME SOURCES src... LIBS lib...)
# A fuzz target defines LLVMFuzzerTestOneInput. It is always built as a plain
# program that replays fuzz/corpus/NAME (registered with ctest), and with
# NTKIT_LIBFUZZER also as a libFuzzer binary NAME_libfuzzer.
function(ntkit_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME fuzz_replay_${name}
           COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
  if(NTKIT_LIBFUZZER)
    add_executable(${name}_libfuzzer ${F_SOURCES})
    target_compile_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_libfuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()
