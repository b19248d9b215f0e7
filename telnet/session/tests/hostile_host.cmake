# telnet against scripted misbehaving hosts on loopback, under tmux.
foreach(mode ack printer flood close reset)
  add_test(NAME telnet_hostile_${mode}_tmux
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hostile_host_tmux.sh $<TARGET_FILE:telnet> ${mode})
  # The flood stays out of the TSan run: the instrumented emulator reads
  # the host's 16 MiB at about 0.4-0.6 MiB/s, past the test's 30 s.
  if(mode STREQUAL "flood")
    set(labels "integration;tmux")
  else()
    set(labels "integration;tmux;tsan")
  endif()
  set_tests_properties(telnet_hostile_${mode}_tmux PROPERTIES LABELS "${labels}" TIMEOUT 60)
endforeach()
