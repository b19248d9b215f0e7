ntkit_fuzz(sockgate_rules SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sockgate_rules.cpp LIBS sockgate_static)
# The relay's replies over a scripted network (fake_net.cpp).
ntkit_fuzz(sockgate_reply SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sockgate_reply.cpp ${CMAKE_SOURCE_DIR}/fuzz/fake_net.cpp
  LIBS sockgate_static)
