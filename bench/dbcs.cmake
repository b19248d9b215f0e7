# ftp double-byte converters next to iconv(3) and nkf.
add_executable(dbcs_bench ${CMAKE_CURRENT_SOURCE_DIR}/dbcs_bench.cpp)
target_link_libraries(dbcs_bench PRIVATE ftp_dbcs)
target_compile_definitions(dbcs_bench PRIVATE NTKIT_CNV_ETC="${CMAKE_BINARY_DIR}/etc")
add_dependencies(dbcs_bench ftp_cnv_tables)
