# The resolver and SOCKS code against real peers on loopback: nsd (DNS,
# port 53, needs root), danted (SOCKS v4) and an echo server, started by
# the launchers under testing/peers. One source, two programs: ftp's
# builds over its socket layer, and the shared libraries.
set(_bt_src ${CMAKE_CURRENT_SOURCE_DIR}/ftpbuilds_test.cpp)
set(_bt_peers NTKIT_PEERS="${CMAKE_SOURCE_DIR}/testing/peers")
if(TARGET ftp_sockgate)
  ntkit_test(ftp_builds_test SOURCES ${_bt_src}
    LIBS ftp_sockgate ftp_hostres ftp_socket16 LABELS integration tsan)
  target_compile_definitions(ftp_builds_test PRIVATE ${_bt_peers} BT_SUITE_PREFIX=FtpBuild BT_STATIC_COPY)
endif()
if(TARGET sockgate_static)
  ntkit_test(shared_builds_test SOURCES ${_bt_src}
    LIBS sockgate_static hostres ntk_platform LABELS integration tsan)
  target_compile_definitions(shared_builds_test PRIVATE ${_bt_peers} BT_SUITE_PREFIX=SharedBuild)
endif()

# A whole ftp session through danted: the control connection by CONNECT,
# every data connection by BIND; files compared by SHA-256.
if(EXISTS /usr/sbin/danted)
  add_test(NAME ftp_socks_session
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ftp_socks_session.sh $<TARGET_FILE:ftp>
                   ${CMAKE_SOURCE_DIR}/testing/peers)
  set_tests_properties(ftp_socks_session PROPERTIES LABELS "integration;tsan" TIMEOUT 120)
endif()
