# The ftp client's parsers of server bytes and of its own input.
ntkit_fuzz(ftp_reply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_reply.cpp ${CMAKE_SOURCE_DIR}/ftp/reply.cpp
           ${CMAKE_SOURCE_DIR}/platform/safetext.cpp)
ntkit_fuzz(ftp_pasv SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_pasv.cpp ${CMAKE_SOURCE_DIR}/ftp/pasv_parse.cpp)
ntkit_fuzz(ftp_nlst SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_nlst.cpp ${CMAKE_SOURCE_DIR}/ftp/nlst.cpp
           ${CMAKE_SOURCE_DIR}/ftp/safename.cpp ${CMAKE_SOURCE_DIR}/platform/safetext.cpp)
if(TARGET ftp_core)
  ntkit_fuzz(ftp_cmdline SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_cmdline.cpp LIBS ftp_core)
  ntkit_fuzz(ftp_getreply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_getreply.cpp LIBS ftp_core)
endif()
ntkit_fuzz(ftp_url SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_url.cpp ${CMAKE_SOURCE_DIR}/ftp/url.cpp)
ntkit_fuzz(ftp_resume SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_resume.cpp ${CMAKE_SOURCE_DIR}/ftp/resume_parse.cpp)
ntkit_fuzz(ftp_tls_reply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_tls_reply.cpp ${CMAKE_SOURCE_DIR}/ftp/tls_policy.cpp)
