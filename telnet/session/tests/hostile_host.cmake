# telnet against scripted misbehaving hosts on loopback, under tmux.
foreach(mode ack printer flood close reset)
  add_test(NAME telnet_hostile_${mode}_tmux
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hostile_host_tmux.sh $<TARGET_FILE:telnet> ${mode})
  set_tests_properties(telnet_hostile_${mode}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 60)
  # The instrumented emulator reads report requests at about 0.4-0.6 MiB/s:
  # under TSan the flood is 2 MiB, still past the ~1 MiB after which
  # the client's answers have filled its send path.
  if(mode STREQUAL "flood" AND NTKIT_TSAN)
    set_tests_properties(telnet_hostile_${mode}_tmux PROPERTIES ENVIRONMENT "FLOOD_BYTES=2097152")
  endif()
endforeach()
