# The ftp client's parsers of server bytes.
ntkit_fuzz(ftp_reply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_reply.cpp ${CMAKE_SOURCE_DIR}/ftp/reply.cpp)
