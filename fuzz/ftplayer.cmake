# ftp: DBCSCONV.INI and the .CNV table loader.
ntkit_fuzz(ftp_dbcsconv SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_dbcsconv.cpp LIBS ftp_dbcs)
ntkit_fuzz(ftp_cnv SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_cnv.cpp LIBS ftp_dbcs)
