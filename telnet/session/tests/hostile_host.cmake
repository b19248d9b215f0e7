# telnet against scripted misbehaving hosts on loopback, under tmux.
foreach(mode ack printer flood)
  add_test(NAME telnet_hostile_${mode}_tmux
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/hostile_host_tmux.sh $<TARGET_FILE:telnet> ${mode})
  set_tests_properties(telnet_hostile_${mode}_tmux PROPERTIES LABELS "integration;tmux" TIMEOUT 60)
endforeach()
