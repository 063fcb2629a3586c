# The record, stream, decryption and decoding layer of the ZIP reader; the
# library and the fuzz targets both build these files.
set(ZIP_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ZipErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCodePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortedZip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipCrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipAesKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipSha1Ni.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipDataPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipInflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipLegacyCommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipExplode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipUnshrink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZipUnreduce.cpp
)

# Inflate and CRC-32 of the data path through ISA-L (libisal-dev); off, or
# without the library, they run on zlib. ZIP_CORE_DEFINITIONS and
# ZIP_CORE_LIBS go to whatever builds ZIP_CORE_SOURCES.
option(VARNOK_WITH_ISAL "ZIP reader: inflate and CRC-32 through ISA-L (zlib when off)" ON)
set(ZIP_CORE_DEFINITIONS)
set(ZIP_CORE_LIBS)
if(VARNOK_WITH_ISAL)
  find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
  find_library(ISAL_LIBRARY isal)
  if(ISAL_INCLUDE_DIR AND ISAL_LIBRARY)
    list(APPEND ZIP_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZipInflateIsal.cpp)
    set(ZIP_CORE_DEFINITIONS VARNOK_WITH_ISAL)
    set(ZIP_CORE_LIBS ${ISAL_LIBRARY})
  else()
    message(WARNING "ISA-L (libisal-dev) not found: the ZIP reader inflates with zlib")
  endif()
endif()
