# Shared by the fuzz projects (tests/*/fuzz), built with clang and libFuzzer.
#
# varnok_fuzz_targets(<prefix> SOURCES ... LIBS ... TARGETS ...): the given
# sources of src/ as the library <prefix>_core, and one fuzz program
# <prefix>_<target> from Fuzz_<target>.cpp for each target, all with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set(VARNOK_SRC ${CMAKE_CURRENT_LIST_DIR}/../src)

function(varnok_fuzz_targets prefix)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;TARGETS" ${ARGN})
  set(sanitize -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_library(${prefix}_core STATIC ${F_SOURCES})
  target_include_directories(${prefix}_core PUBLIC ${VARNOK_SRC})
  # line tables are enough for the crash stacks and much cheaper than full debug data
  target_compile_options(${prefix}_core PUBLIC -gline-tables-only -O1 ${sanitize})
  target_link_libraries(${prefix}_core PUBLIC ${F_LIBS})
  target_precompile_headers(${prefix}_core PRIVATE <QString> <QStringList> <QByteArray> <QList> <QVariant> <functional>
                            <map> <memory> <string> <vector>)
  set_target_properties(${prefix}_core PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(target ${F_TARGETS})
    add_executable(${prefix}_${target} Fuzz_${target}.cpp)
    target_link_libraries(${prefix}_${target} PRIVATE ${prefix}_core)
    target_link_options(${prefix}_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endfunction()
