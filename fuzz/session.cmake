# Fuzz target of the telnet protocol engine, with the real emulators and a
# test authentication module.
add_library(fuzz_authmod MODULE ${CMAKE_SOURCE_DIR}/telnet/session/authmod/authmod_good.cpp)
set_target_properties(fuzz_authmod PROPERTIES PREFIX "lib")
if(NTKIT_LIBFUZZER)
  # Unloaded at every connection's end: coverage counters in it would
  # vanish under libFuzzer's feet.
  target_compile_options(fuzz_authmod PRIVATE -fno-sanitize=fuzzer-no-link)
endif()
ntkit_fuzz(telnet_input
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/telnet_input.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_session telnet_emulation telnet_state ntk_platform
       $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres>)
foreach(t telnet_input telnet_input_libfuzzer)
  if(TARGET ${t})
    add_dependencies(${t} fuzz_authmod)
    target_compile_definitions(${t} PRIVATE FUZZ_AUTHMOD="$<TARGET_FILE:fuzz_authmod>")
  endif()
endforeach()
# Command-mode lines through the interpreter.
ntkit_fuzz(telnet_commands
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/telnet_commands.cpp ${CMAKE_SOURCE_DIR}/testing/fake_send.cpp
  LIBS telnet_session telnet_emulation telnet_state ntk_platform
       $<$<TARGET_EXISTS:sockgate>:sockgate> $<$<TARGET_EXISTS:hostres>:hostres>)
