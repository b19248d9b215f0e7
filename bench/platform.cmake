# Host layer benchmarks: what the terminal back end writes per changed cell.
add_executable(platform_terminal_bench ${CMAKE_SOURCE_DIR}/bench/platform_terminal_bench.cpp)
target_link_libraries(platform_terminal_bench PRIVATE ntk_platform benchmark::benchmark)
