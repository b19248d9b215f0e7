# The screen follows the window (200x60 down to 20x5, up to 500x200) in
# every emulator row, under tmux against busybox telnetd on loopback.
foreach(row vt220 vt100 vt52 ansi pxt nvt)
  add_test(NAME telnet_window_follow_${row}_tmux
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_follow_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_window_follow_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 180
    ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
# NAWS reports as the window changes, logged by a scripted host.
foreach(row vt220 vt100 ansi pxt nvt)
  add_test(NAME telnet_naws_${row}_tmux
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/naws_tmux.sh $<TARGET_FILE:telnet> ${row})
  set_tests_properties(telnet_naws_${row}_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 120
    ENVIRONMENT "NTKIT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
