# Shared helpers for the component CMakeLists.

# The suite's one version (programs, shared libraries, pkg-config files),
# and the system it was built for; no build time, so builds repeat exactly.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ntkit_version.h CONTENT
  "// Generated from the project version.\n#pragma once\n#define NTKIT_VERSION \"${PROJECT_VERSION}\"\n#define NTKIT_SYSTEM \"${CMAKE_SYSTEM_NAME}\"\n")

# Test code is compile-bound on a small CI machine: GoogleTest and the
# standard headers the suites share are parsed once into one precompiled
# header every test program reuses, and test sources carry line tables only
# (enough for sanitizer and gdb backtraces) and, where the build optimises,
# -Og: a third of the compile time of -O2 -g, and unlike -O1 it raises none
# of GCC 12's false -Warray-bounds reports on std::string. The libraries and
# programs under test keep the build type's flags.
set(NTKIT_TEST_COMPILE_OPTIONS -g1 $<$<CONFIG:RelWithDebInfo,Release>:-Og>)

function(_ntkit_test_pch)
  if(TARGET ntk_test_pch)
    return()
  endif()
  # An executable, so the header is built with the same -fPIE as the test
  # programs that reuse it; nothing runs it.
  add_executable(ntk_test_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(ntk_test_pch PRIVATE GTest::gtest)
  target_compile_options(ntk_test_pch PRIVATE ${NTKIT_TEST_COMPILE_OPTIONS})
  target_precompile_headers(ntk_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <atomic> <chrono> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <memory> <optional> <set> <sstream> <string> <string_view> <thread> <vector>)
endfunction()

# ntkit_test(NAME SOURCES src... LIBS lib... [LABELS l...])
# One GoogleTest executable, its cases registered with ctest.
function(ntkit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  _ntkit_test_pch()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main pthread)
  target_precompile_headers(${name} REUSE_FROM ntk_test_pch)
  # Library sources compiled into a test, and C sources, keep their own flags
  # and see no forced include.
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(_abs ${src} ABSOLUTE)
    get_filename_component(_ext ${src} LAST_EXT)
    string(FIND "${_abs}" "/tests/" _in_tests)
    string(FIND "${_abs}" "${CMAKE_SOURCE_DIR}/testing/" _in_testing)
    if(NOT _ext STREQUAL ".c" AND (_in_tests GREATER -1 OR _in_testing EQUAL 0))
      set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS ${NTKIT_TEST_COMPILE_OPTIONS})
    else()
      set_property(SOURCE ${src} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY NTKIT_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY NTKIT_TESTS_LABELLED_${label} ${name})
  endforeach()
  # gtest_discover_tests splits list-valued properties, so labels and the
  # environment are set by a script ctest runs after the tests are defined.
  set(_props "ENVIRONMENT \"NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR};NTKIT_BINARY_DIR=${CMAKE_BINARY_DIR}\"")
  if(T_LABELS)
    string(APPEND _props " LABELS \"${T_LABELS}\"")
  endif()
  set(_props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  # The cases wait for the whole-program run of the same program: both use
  # the same fixed loopback addresses, ports and files, so they must not
  # overlap (other programs still run beside them).
  file(WRITE ${_props_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${_props} DEPENDS ${name}_whole)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_props_file})
  # The whole program once more, as one process: ctest runs each case alone,
  # which hides what one case leaves behind for the next. It costs the most,
  # so ctest starts it early.
  add_test(NAME ${name}_whole COMMAND ${name})
  set_tests_properties(${name}_whole PROPERTIES LABELS "whole;${T_LABELS}" COST 1000
    ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR};NTKIT_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# ntkit_fuzz(NAME SOURCES src... LIBS lib...)
# A fuzz target defines LLVMFuzzerTestOneInput. It is always built as a plain
# program that replays fuzz/corpus/NAME (registered with ctest), and with
# NTKIT_LIBFUZZER also as a libFuzzer binary NAME_libfuzzer.
function(ntkit_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  # Both builds run in a private temporary directory (fuzz/private_dir.cpp).
  set(_harness ${CMAKE_SOURCE_DIR}/fuzz/private_dir.cpp)
  add_executable(${name} ${F_SOURCES} ${_harness} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME fuzz_replay_${name}
           COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
  if(NTKIT_LIBFUZZER)
    add_executable(${name}_libfuzzer ${F_SOURCES} ${_harness})
    target_compile_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_libfuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()

# ntkit_label_targets()
# After every test is defined: a target tests_labelled_LABEL for each label
# builds just the test programs carrying it, so a configuration that runs one
# label (ThreadSanitizer) builds no more than that (scripts/label-targets adds
# what the labelled script tests name).
function(ntkit_label_targets)
  get_property(_labels GLOBAL PROPERTY NTKIT_TEST_LABELS)
  if(_labels)
    list(REMOVE_DUPLICATES _labels)
  endif()
  foreach(label IN LISTS _labels)
    get_property(_targets GLOBAL PROPERTY NTKIT_TESTS_LABELLED_${label})
    add_custom_target(tests_labelled_${label})
    add_dependencies(tests_labelled_${label} ${_targets})
  endforeach()
endfunction()

# ntkit_missing_dependency(NAME REASON)
# Stands in for tests left out because a dependency was not found when the
# build was configured: skipped with REASON on a developer's machine, failed
# in CI (CI=true), where scripts/install-deps has installed everything.
function(ntkit_missing_dependency name reason)
  if(NOT NTKIT_TESTS)
    return()
  endif()
  message(STATUS "${name}: not built: ${reason}")
  add_test(NAME ${name}_missing_dependency
           COMMAND sh ${CMAKE_SOURCE_DIR}/testing/missing_dependency.sh ${name} "${reason}")
  set_tests_properties(${name}_missing_dependency PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
