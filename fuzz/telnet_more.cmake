# The NTKIT.INI values telnet reads, from a real file.
ntkit_fuzz(telnet_profile SOURCES ${CMAKE_SOURCE_DIR}/fuzz/telnet_profile.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_session telnet_emulation telnet_state ntk_platform
       $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres>)
