# ftp's own builds of the resolver and SOCKS code: the shared libraries'
# sources compiled again for one process-wide state over ftp's socket layer,
# each with this folder's definition of the library's back end.
if(DEFINED HOSTRES_CORE_SOURCES)
  add_library(ftp_hostres STATIC ${HOSTRES_CORE_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/hostres_backend.cpp)
  target_link_libraries(ftp_hostres PUBLIC ftp_socket16 ntk_platform_static)
endif()

if(DEFINED SOCKGATE_CORE_SOURCES AND TARGET ftp_hostres)
  add_library(ftp_sockgate STATIC ${SOCKGATE_CORE_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/sockgate_backend.cpp)
  target_link_libraries(ftp_sockgate PUBLIC ftp_hostres ftp_socket16)
endif()
