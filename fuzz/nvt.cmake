# NVT parser on arbitrary host bytes.
ntkit_fuzz(nvt_output
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/nvt_output.cpp
  LIBS telnet_emulation ntk_platform)
