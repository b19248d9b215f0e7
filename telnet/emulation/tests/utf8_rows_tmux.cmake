# UTF-8 host mode on the three VT rows as a person sees it, with the same
# tmux script and busybox telnetd the nvt and pxt rows use
# (telnet/session/tests/rows_utf8.cmake): with it, all five rows.
foreach(row vt220 ansi vt100)
  add_test(NAME telnet_rows_utf8_${row}_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/session/tests/rows_utf8_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_rows_utf8_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
    SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
# The ansi PC font (SGR 11) in UTF-8 host mode: a curses border under TERM=ansi.
add_test(NAME telnet_ansi_pc_font_utf8_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/ansi_pc_font_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_ansi_pc_font_utf8_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
  SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
