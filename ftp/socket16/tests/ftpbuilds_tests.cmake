# The resolver and SOCKS code as ftp builds them, against real peers on
# loopback: nsd (DNS, port 53, needs root), danted (SOCKS v4) and an echo
# server, started by the launchers under testing/peers.
if(TARGET ftp_sockgate)
  ntkit_test(ftp_builds_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ftpbuilds_test.cpp
    LIBS ftp_sockgate ftp_hostres ftp_socket16
    LABELS integration)
  target_compile_definitions(ftp_builds_test PRIVATE NTKIT_PEERS="${CMAKE_SOURCE_DIR}/testing/peers")
endif()
