add_executable(sockgate_connect_bench ${CMAKE_SOURCE_DIR}/bench/sockgate_connect.cpp)
target_link_libraries(sockgate_connect_bench PRIVATE sockgate_static benchmark::benchmark)
