# Fuzz targets of the host layer.
ntkit_fuzz(platform_key_decode SOURCES ${CMAKE_SOURCE_DIR}/fuzz/platform_key_decode.cpp LIBS ntk_platform)
ntkit_fuzz(platform_profile SOURCES ${CMAKE_SOURCE_DIR}/fuzz/platform_profile.cpp LIBS ntk_platform)
