# The nvt and pxt rows in UTF-8 host mode and across a resize, under tmux
# against busybox telnetd on loopback.
foreach(row nvt pxt)
  add_test(NAME telnet_rows_utf8_${row}_tmux
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/rows_utf8_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_rows_utf8_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
    SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
