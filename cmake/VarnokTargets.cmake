# How the tree's libraries are made. Every library is static, named after its
# folder, and reaches headers as "<folder below src>/<Name>.h".

# The headers nearly every source includes, compiled once per target.
set(VARNOK_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QVariant> <QHash> <QMap> <QFile> <QFileInfo> <QDir>
  <QDateTime> <QRegularExpression>
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <string> <vector>)

# varnok_precompile(<target> [headers...]): the shared precompiled headers plus
# the target's own heavy ones.
function(varnok_precompile target)
  target_precompile_headers(${target} PRIVATE ${VARNOK_PCH_HEADERS} ${ARGN})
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
