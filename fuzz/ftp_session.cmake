# ftp: the command handlers with a connection, on a scripted network.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_session SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftp_session.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fake_net.cpp
             LIBS ftp_core)
  # Transfers run through the ring's worker thread.
  set_tests_properties(fuzz_replay_ftp_session PROPERTIES LABELS "fuzz;tsan")
  # ThreadSanitizer builds only the targets of its label.
  set_property(GLOBAL APPEND PROPERTY NTKIT_TEST_LABELS tsan)
  set_property(GLOBAL APPEND PROPERTY NTKIT_TESTS_LABELLED_tsan ftp_session)
endif()
