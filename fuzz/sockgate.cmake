ntkit_fuzz(sockgate_rules SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sockgate_rules.cpp LIBS sockgate_static)
