# The VT220, ANSI and VT100 rows against libvterm on fuzzer-chosen streams (needs
# libvterm, a test dependency).
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM_FUZZ IMPORTED_TARGET vterm)
endif()
if(VTERM_FUZZ_FOUND)
  ntkit_fuzz(telnet_vterm_diff
    SOURCES ${CMAKE_SOURCE_DIR}/fuzz/telnet_vterm_diff.cpp
            ${CMAKE_SOURCE_DIR}/telnet/emulation/tests/differential/vterm_diff.cpp
           
    LIBS telnet_emulation ntk_platform PkgConfig::VTERM_FUZZ)
else()
  ntkit_missing_dependency(fuzz_replay_telnet_vterm_diff "libvterm (libvterm-dev) not found")
endif()
