# Full-screen programs under tmux against the same programs through telnet
# (telnet/tests/program_diff), per VT row: the fixed screen sizes, and
# windows of other sizes the screen follows. Each case runs every program
# for minutes, so the sanitizer builds run the vt220 row at 80x24 only, and
# the other window sizes run on the vt220 row (the sizes are the screen
# layer's, shared by the rows; telnet_window_follow_* covers every row).
# They run for minutes: ctest starts them first (COST).
if(NTKIT_SANITIZE OR NTKIT_TSAN)
  set(_pd_rows vt220)
  set(_pd_sizes 80x24)
else()
  set(_pd_rows vt220 ansi vt100)
  set(_pd_sizes 80x24 132x43)
endif()
foreach(row ${_pd_rows})
  add_test(NAME telnet_program_diff_${row}_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/tests/program_diff/program_diff_tmux.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
            ${row} ${_pd_sizes})
  set_tests_properties(telnet_program_diff_${row}_tmux
    PROPERTIES LABELS "integration;tmux" TIMEOUT 900 SKIP_RETURN_CODE 77 COST 2000)
endforeach()
if(NOT NTKIT_SANITIZE AND NOT NTKIT_TSAN)
  add_test(NAME telnet_program_diff_vt220_window_tmux
    COMMAND ${CMAKE_SOURCE_DIR}/telnet/tests/program_diff/program_diff_tmux.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
            vt220 100x30 200x60 40x12)
  set_tests_properties(telnet_program_diff_vt220_window_tmux
    PROPERTIES LABELS "integration;tmux" TIMEOUT 900 SKIP_RETURN_CODE 77 COST 2000)
endif()
