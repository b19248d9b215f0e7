# PXT parser on arbitrary host bytes.
ntkit_fuzz(pxt_output
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pxt_output.cpp
  LIBS telnet_emulation ntk_platform)
