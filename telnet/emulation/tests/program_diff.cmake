# Full-screen programs under tmux against the same programs through telnet
# (telnet/tests/program_diff), per VT row: the fixed screen sizes, and
# windows of other sizes the screen follows.
foreach(row vt220 ansi vt100)
  add_test(NAME telnet_program_diff_${row}_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/tests/program_diff/program_diff_tmux.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
            ${row} 80x24 132x43)
  add_test(NAME telnet_program_diff_${row}_window_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/tests/program_diff/program_diff_tmux.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
            ${row} 100x30 200x60 40x12)
  set_tests_properties(telnet_program_diff_${row}_tmux telnet_program_diff_${row}_window_tmux
    PROPERTIES LABELS "integration;tmux" TIMEOUT 900 SKIP_RETURN_CODE 77)
endforeach()
