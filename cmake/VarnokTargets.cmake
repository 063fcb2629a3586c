# How the tree's libraries are made. Every library is static, named after its
# folder, and reaches headers as "<folder below src>/<Name>.h".

# The headers nearly every source includes, compiled once per target.
set(VARNOK_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QVariant> <QHash> <QMap> <QFile> <QFileInfo> <QDir>
  <QDateTime> <QRegularExpression>
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <string> <vector>)

# Sources compiled together in one translation unit: each header is read once
# per batch instead of once per file. A file that cannot share a unit (names
# of its own at file scope that clash) sets SKIP_UNITY_BUILD_INCLUSION.
option(VARNOK_UNITY_BUILD "Compile sources in batches (shorter clean builds)" ON)
set(VARNOK_UNITY_BATCH 8)

# varnok_precompile(<target> [NO_UNITY] [headers...]): the shared precompiled
# headers plus the target's own heavy ones, and batched compilation (not for
# test programs, whose files each keep small helpers of their own).
function(varnok_precompile target)
  cmake_parse_arguments(P "NO_UNITY" "" "" ${ARGN})
  target_precompile_headers(${target} PRIVATE ${VARNOK_PCH_HEADERS} ${P_UNPARSED_ARGUMENTS})
  if(VARNOK_UNITY_BUILD AND NOT P_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNOK_UNITY_BATCH})
  endif()
endfunction()

# varnok_library(<name> [SOURCES ...] [PCH ...]): a static library of the
# current folder (every *.cpp in it when no SOURCES are given).
function(varnok_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PCH" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  varnok_precompile(${name} ${L_PCH})
endfunction()
