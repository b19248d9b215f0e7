# Fuzz target of the telnet protocol engine.
ntkit_fuzz(telnet_input
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/telnet_input.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_session telnet_emulation telnet_state ntk_platform
       $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres>)
