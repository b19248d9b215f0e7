# ftp's socket layer: what the buffer check costs per receive.
add_executable(ftp_socket16_bench ${CMAKE_SOURCE_DIR}/bench/ftplayer_socket16.cpp)
target_link_libraries(ftp_socket16_bench PRIVATE ftp_socket16 benchmark::benchmark pthread)
