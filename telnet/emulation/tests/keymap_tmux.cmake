# A keymap file seen end to end under tmux.
add_test(NAME telnet_keymap_pxt_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/keymap_pxt_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_keymap_pxt_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

add_test(NAME telnet_keymap_bad_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/keymap_bad_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_keymap_bad_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
