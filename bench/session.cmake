# Receive-path throughput (socket -> protocol engine -> NVT -> in-memory
# console); bench/session_run.sh runs it on gen_streams.py's plain.bin.
add_executable(bench_session_receive ${CMAKE_CURRENT_LIST_DIR}/session_receive.cpp)
target_link_libraries(bench_session_receive PRIVATE
  telnet_session telnet_emulation telnet_state ntk_platform
  $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres> benchmark::benchmark pthread)
