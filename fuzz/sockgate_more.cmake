# The SOCKS_* lists and $ETC/socks.cfg read as the library starts, name
# lookups on a scripted network that answers nothing (fake_net.cpp).
ntkit_fuzz(sockgate_env SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sockgate_env.cpp ${CMAKE_SOURCE_DIR}/fuzz/fake_net.cpp
  LIBS sockgate_static)
