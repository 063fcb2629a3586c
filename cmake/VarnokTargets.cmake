# How the tree's libraries are made. Every library is static, named after its
# folder, and reaches headers as "<folder below src>/<Name>.h".

# The headers nearly every source includes. They are compiled once for the
# whole tree (varnok_pch) and once more with the test framework for the test
# programs (varnok_pch_tests, tests/CMakeLists.txt); every target reuses one
# of the two instead of compiling its own.
set(VARNOK_PCH_HEADERS
  <QString> <QStringList> <QByteArray> <QList> <QVariant> <QHash> <QMap> <QFile> <QFileInfo> <QDir>
  <QDateTime> <QRegularExpression>
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
add_library(varnok_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/Precompiled.cpp)
target_link_libraries(varnok_pch PRIVATE Qt6::Core)
target_precompile_headers(varnok_pch PRIVATE ${VARNOK_PCH_HEADERS})

# Sources compiled together in one translation unit: each header is read once
# per batch instead of once per file. A file that cannot share a unit (names
# of its own at file scope that clash) sets SKIP_UNITY_BUILD_INCLUSION.
option(VARNOK_UNITY_BUILD "Compile library sources in batches (shorter clean builds)" ON)
set(VARNOK_UNITY_BATCH 8)

# varnok_library(<name> [SOURCES ...]): a static library of the current folder
# (every *.cpp in it when no SOURCES are given).
function(varnok_library name)
  cmake_parse_arguments(L "" "" "SOURCES" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(${name} REUSE_FROM varnok_pch)
  if(VARNOK_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNOK_UNITY_BATCH})
  endif()
endfunction()
