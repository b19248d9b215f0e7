# The keymap file loader on arbitrary files.
ntkit_fuzz(keymap_file
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/keymap_file.cpp
  LIBS telnet_emulation ntk_platform)
