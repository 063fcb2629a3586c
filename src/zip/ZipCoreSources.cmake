# The record, stream, decryption and decoding layer of the ZIP reader; the
# library and the fuzz targets both build these files.
set(ZIP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ZipErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCodePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortedZip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipDataPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipLegacyCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipExplode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipUnshrink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipUnreduce.cpp
)
