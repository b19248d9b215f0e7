# VT220 parser throughput against libvterm on the generated streams:
#   ninja -C build/bench bench_vt220_run
# Needs libvterm-dev (testing/deps/vt220.txt); skipped without it.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VTERM IMPORTED_TARGET vterm)
endif()
if(VTERM_FOUND)
  add_executable(bench_vt220 ${CMAKE_CURRENT_LIST_DIR}/vt220_throughput.cpp)
  target_link_libraries(bench_vt220 PRIVATE telnet_emulation ntk_platform PkgConfig::VTERM)
  add_custom_target(bench_vt220_run
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/vt220_bench.sh $<TARGET_FILE:bench_vt220>
    DEPENDS bench_vt220 USES_TERMINAL)
else()
  message(STATUS "libvterm not found: bench_vt220 is not built")
endif()
