# UTF-8 host mode: the decoder, and the screen layer's cells with code
# points (wide characters, marks).
ntkit_fuzz(utf8_host_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/utf8_host_decode.cpp
  LIBS telnet_emulation ntk_platform)
ntkit_fuzz(screen_cells SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_cells.cpp
  LIBS telnet_emulation ntk_platform)
