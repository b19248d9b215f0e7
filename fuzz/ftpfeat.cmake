# ftp: the netrc reader, the macro expander and the name mapping templates.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_netrc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_netrc.cpp LIBS ftp_core)
  ntkit_fuzz(ftp_macro SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_macro.cpp LIBS ftp_core)
  ntkit_fuzz(ftp_namemap SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_namemap.cpp LIBS ftp_core)
endif()
