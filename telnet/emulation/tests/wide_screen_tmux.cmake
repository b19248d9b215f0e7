# A 132-column screen clipped on an 80-column terminal, under tmux.
add_test(NAME telnet_wide_screen_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/wide_screen_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_wide_screen_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
# Tab stops of gained columns and an 80-column screen on a 132-column pane.
add_test(NAME telnet_column_change_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/column_change_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_column_change_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
# A host switching DECCOLM without end: the prompt comes at once.
add_test(NAME telnet_deccolm_storm_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/deccolm_storm_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_deccolm_storm_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
