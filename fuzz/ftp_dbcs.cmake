# ftp: the six double-byte converters, one target per direction.
foreach(_dir sjis_eucjp eucjp_sjis sjis_jis jis_sjis rq62_euctw euctw_rq62)
  ntkit_fuzz(ftp_dbcs_${_dir} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_dbcs_${_dir}.cpp LIBS ftp_dbcs)
endforeach()
