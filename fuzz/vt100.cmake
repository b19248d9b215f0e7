# VT100 parser (VT52 mode reachable) on arbitrary host bytes.
ntkit_fuzz(vt100_output SOURCES ${CMAKE_SOURCE_DIR}/fuzz/vt100_output.cpp LIBS telnet_emulation ntk_platform)
