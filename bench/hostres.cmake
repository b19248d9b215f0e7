# Resolver benchmark; run it with bench/hostres_run.sh (needs root and nsd).
find_library(HOSTRES_CARES_LIB cares)
find_path(HOSTRES_CARES_INCLUDE ares.h)
if(HOSTRES_CARES_LIB AND HOSTRES_CARES_INCLUDE)
  add_executable(hostres_bench
    ${CMAKE_CURRENT_LIST_DIR}/hostres_bench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostres_bench_glibc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hostres_bench_cares.cpp)
  target_include_directories(hostres_bench PRIVATE ${HOSTRES_CARES_INCLUDE})
  target_link_libraries(hostres_bench PRIVATE hostres ${HOSTRES_CARES_LIB} resolv benchmark::benchmark)
else()
  message(STATUS "hostres_bench: c-ares not found (libc-ares-dev), benchmark not built")
endif()

# Hosts-file sweep against glibc; run it with bench/hostres_hosts_run.sh.
add_executable(hostres_hosts_sweep ${CMAKE_CURRENT_LIST_DIR}/hostres_hosts_sweep.cpp)
target_link_libraries(hostres_hosts_sweep PRIVATE hostres benchmark::benchmark)
