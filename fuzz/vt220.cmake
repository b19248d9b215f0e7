# VT220/ANSI parser on arbitrary host bytes.
ntkit_fuzz(vt220_output
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/vt220_output.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_emulation telnet_state ntk_platform)
