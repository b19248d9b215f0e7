# More hostres targets (the resolver's sources linked directly, as in
# hostres.cmake): the database lookups by name and number, the HOSTALIASES
# file, and rexec's server error line over the scripted network.
set(_hostres_more_core ${HOSTRES_CORE_SOURCES} ${HOSTRES_SERVICE_BACKEND})
ntkit_fuzz(hostres_lookups SOURCES hostres_lookups.cpp ${_hostres_more_core} LIBS ntk_platform)
# rexec is in the shared library only; its error line over the scripted
# network (fake_net.cpp).
ntkit_fuzz(hostres_rexec SOURCES hostres_rexec.cpp fake_net.cpp ${CMAKE_SOURCE_DIR}/hostres/rexec.cpp
           ${_hostres_more_core} LIBS ntk_platform)
ntkit_fuzz(hostres_hostaliases SOURCES hostres_hostaliases.cpp ${_hostres_more_core} LIBS ntk_platform)
