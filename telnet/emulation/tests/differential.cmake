# Differential test against libvterm (a test dependency): seeded streams
# over the subset both emulators share. The fuzz target of the same
# comparison is fuzz/telnet_vterm_diff.cpp.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM_DIFF IMPORTED_TARGET vterm)
endif()
if(VTERM_DIFF_FOUND)
  ntkit_test(telnet_vterm_diff_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/differential/vterm_diff_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/differential/vterm_diff.cpp
    LIBS telnet_emulation ntk_platform PkgConfig::VTERM_DIFF LABELS "unit")
else()
  ntkit_missing_dependency(telnet_vterm_diff_tests "libvterm (libvterm-dev) not found")
endif()

# Each announced terminal type's terminfo capabilities against libvterm.
if(VTERM_DIFF_FOUND)
  ntkit_test(telnet_terminfo_conformance_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/differential/terminfo_conformance_test.cpp
    LIBS telnet_emulation ntk_platform PkgConfig::VTERM_DIFF LABELS "unit")
endif()

# Japanese and Chinese text in UTF-8 host mode against libvterm (the text
# from testing/gen_cjk_text.py: python3 and unicode-data).
if(VTERM_DIFF_FOUND)
  ntkit_test(telnet_utf8_cells_vterm_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/differential/utf8_cells_vterm_test.cpp
    LIBS telnet_emulation ntk_platform PkgConfig::VTERM_DIFF LABELS "unit")
  target_compile_definitions(telnet_utf8_cells_vterm_tests PRIVATE NTKIT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
