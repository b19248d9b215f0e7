# Cells per second through the screen layer into the in-memory console.
add_executable(bench_screen ${CMAKE_CURRENT_LIST_DIR}/screen_put_char.cpp)
target_link_libraries(bench_screen PRIVATE
  telnet_emulation ntk_platform benchmark::benchmark)
