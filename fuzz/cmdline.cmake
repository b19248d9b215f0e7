# The command lines of telnet and ftp: the input split on NUL into the
# program's arguments.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_options SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_options.cpp LIBS ftp_core)
endif()
ntkit_fuzz(telnet_options SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/telnet_options.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_session telnet_emulation telnet_state ntk_platform
       $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres>)
