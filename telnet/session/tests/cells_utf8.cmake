# Wide characters, marks and emoji in UTF-8 host mode in every row, under
# tmux against busybox telnetd on loopback, compared with a plain tmux pane.
foreach(row vt220 ansi vt100 pxt nvt)
  add_test(NAME telnet_cells_utf8_${row}_tmux
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/cells_utf8_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_cells_utf8_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 180
    ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
