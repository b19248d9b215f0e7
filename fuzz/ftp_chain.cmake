# ftp: the data chain of a transfer (line ends, translation, double-byte
# conversion, listing escapes) over arbitrary block cuts.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_data_chain SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_data_chain.cpp LIBS ftp_core)
endif()
# The announced sizes through the progress meter's arithmetic.
if(TARGET ftp_core)
  ntkit_fuzz(ftp_progress SOURCES ${CMAKE_SOURCE_DIR}/fuzz/ftp_progress.cpp LIBS ftp_core)
endif()
