# Full-screen programs under tmux against the same programs through telnet
# (telnet/tests/program_diff), one test per VT row.
foreach(row vt220 ansi vt100)
  add_test(NAME telnet_program_diff_${row}_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/tests/program_diff/program_diff_tmux.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${row})
  set_tests_properties(telnet_program_diff_${row}_tmux PROPERTIES LABELS "integration;tmux" TIMEOUT 900
    SKIP_RETURN_CODE 77)
endforeach()
