# VT220/ANSI parser on arbitrary host bytes.
ntkit_fuzz(vt220_output
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/vt220_output.cpp
  LIBS telnet_emulation ntk_platform)
