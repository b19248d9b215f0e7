# hostres fuzz targets. They link the resolver's sources directly, so that
# the internal parsers are reachable.
set(_hostres_fuzz_core ${HOSTRES_CORE_SOURCES} ${HOSTRES_SERVICE_BACKEND})
ntkit_fuzz(hostres_names SOURCES hostres_names.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
ntkit_fuzz(hostres_answer SOURCES hostres_answer.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
ntkit_fuzz(hostres_dbfiles SOURCES hostres_dbfiles.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
ntkit_fuzz(hostres_resolv SOURCES hostres_resolv.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
# The query transport over a scripted network (fake_net.cpp).
ntkit_fuzz(hostres_transport SOURCES hostres_transport.cpp fake_net.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
# The hosts file's parsed copy against the line-by-line reader.
ntkit_fuzz(hostres_hosts_cache SOURCES hostres_hosts_cache.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
ntkit_fuzz(hostres_addrinfo SOURCES hostres_addrinfo.cpp ${_hostres_fuzz_core} LIBS ntk_platform)
