# ftp: the data chain of a transfer (line ends, translation, double-byte
# conversion, listing escapes) over arbitrary block cuts.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_data_chain SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_data_chain.cpp LIBS ftp_core)
endif()
# The announced sizes through the progress meter's arithmetic.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_progress SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_progress.cpp LIBS ftp_core)
endif()
# mget's local names: server names through the check, case, ntrans and nmap.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_mget_names SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_mget_names.cpp LIBS ftp_core)
endif()
# DBCSCONV.INI and the .CNV tables from real files in a private ETC.
ntkit_fuzz(ftp_dbcs_files SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_dbcs_files.cpp LIBS ftp_dbcs)
# The command handlers after the split, without a connection.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_commands SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_commands.cpp LIBS ftp_core)
endif()
