# UTF-8 host mode on the three VT rows as a person sees it, with the same
# tmux script and busybox telnetd the nvt and pxt rows use
# (telnet/session/tests/rows_utf8.cmake): with it, all five rows.
foreach(row vt220 ansi vt100)
  add_test(NAME telnet_rows_utf8_${row}_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/session/tests/rows_utf8_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_rows_utf8_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
    SKIP_RETURN_CODE 77 ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
