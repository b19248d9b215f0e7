# The screen layer driven by arbitrary operations.
ntkit_fuzz(screen_ops SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_ops.cpp
  LIBS telnet_emulation ntk_platform)
