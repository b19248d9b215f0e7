# Start-up tests use the code page modules built for the emulation tests;
# the tmux scripts run telnet as a person does.
if(TARGET telnet_session_tests)
  add_dependencies(telnet_session_tests testcp testcp_no301 testcp_no302 latin1)
  target_compile_definitions(telnet_session_tests PRIVATE
    TEST_CODEPAGE_DIR="${CMAKE_BINARY_DIR}/telnet/emulation/tests/modules"
    SHIPPED_MODULE_DIR="${NTK_MODULE_BUILD_DIR}")
endif()

add_test(NAME telnet_startup_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/startup_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_startup_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 60)

add_test(NAME telnet_startup_terminal_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/startup_terminal_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_startup_terminal_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 60)

add_test(NAME telnet_errors_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/errors_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_errors_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90)

# Ctrl-C and the escape character during a connect to a silent host.
add_test(NAME telnet_connect_tmux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/connect_tmux.sh $<TARGET_FILE:telnet>)
set_tests_properties(telnet_connect_tmux PROPERTIES LABELS "integration;tmux;tsan" TIMEOUT 90)
