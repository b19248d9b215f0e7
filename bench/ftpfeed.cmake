# The receiver's cost of sendfile-fed and copy-fed data on 127.0.0.1 (why a
# put's speed against a local server is the server's, whatever the client).
add_executable(loopback_feed ${CMAKE_SOURCE_DIR}/bench/loopback_feed.cpp)
