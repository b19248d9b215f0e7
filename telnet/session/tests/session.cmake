# End-to-end sessions under tmux against real telnet servers on loopback.
foreach(kind busybox inetutils)
  add_test(NAME session_e2e_${kind}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/session_e2e.sh ${kind} $<TARGET_FILE:telnet>)
  set_tests_properties(session_e2e_${kind} PROPERTIES LABELS "e2e;tsan" TIMEOUT 240 SKIP_RETURN_CODE 77)
endforeach()
