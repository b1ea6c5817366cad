# Precompiled headers: sets of third-party headers that cost the most to
# compile. A target compiles its sets once and each of its files starts from
# there, but loading them costs every file a little, so a target names only
# the sets that most of its files include.
set(ZEQ_PCH_std <algorithm> <chrono> <cstdint> <expected> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <vector>)
set(ZEQ_PCH_json <nlohmann/json.hpp>)
set(ZEQ_PCH_fmt <fmt/format.h>)
set(ZEQ_PCH_pqxx <pqxx/pqxx>)
set(ZEQ_PCH_httplib <httplib.h>)
set(ZEQ_PCH_beast <boost/asio.hpp> <boost/beast/core.hpp> <boost/beast/http.hpp>)
set(ZEQ_PCH_re2 <re2/re2.h>)
set(ZEQ_PCH_gtest <gtest/gtest.h> <gmock/gmock.h>)

# zeq_precompile(target set...): precompiles the standard headers and the
# named sets for the target.
function(zeq_precompile target)
  set(headers ${ZEQ_PCH_std})
  foreach(name IN LISTS ARGN)
    list(APPEND headers ${ZEQ_PCH_${name}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# ccache caches the files that start from a precompiled header only when
# allowed to trust the header's macros and time stamps.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} --get-config sloppiness
                  OUTPUT_VARIABLE ccache_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[ ,]+" ";" ccache_sloppiness "${ccache_sloppiness}")
  list(APPEND ccache_sloppiness pch_defines time_macros)
  list(REMOVE_DUPLICATES ccache_sloppiness)
  list(JOIN ccache_sloppiness "," ccache_sloppiness)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=${ccache_sloppiness} ${CMAKE_CXX_COMPILER_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

# zeq_unity(target batch): compiles the target's files in batches of
# `batch`, each batch one file that includes them, so that the headers and
# templates they share are compiled once a batch instead of once a file.
# Two file-private functions of one name in one batch would then become one
# overload set, so each file keeps its private names (everything of its
# anonymous namespace; no `static` free functions) in a namespace named after
# the file, `<stem>_cc`, inside the anonymous namespace, and names them
# qualified elsewhere:
#   namespace {
#   namespace engine_cc {
#   ...
#   }  // namespace engine_cc
#   }  // namespace
# Where two files of one target share a stem within one enclosing namespace,
# each takes its folder's name before it (`store_rows_cc`). No `using
# namespace` of a file namespace, and no using-declaration of its names
# outside a function body: either merges them again. The private_names test
# (scripts/private_names) holds every unity-built file to this.
function(zeq_unity target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  set_property(GLOBAL APPEND PROPERTY ZEQ_UNITY_TARGETS ${target})
endfunction()

# zeq_unity_sources(file): writes each unity-built file, one
# "target<TAB>path" a line, for the private_names test.
function(zeq_unity_sources file)
  get_property(targets GLOBAL PROPERTY ZEQ_UNITY_TARGETS)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      string(APPEND lines "${target}\t${source}\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${lines}")
endfunction()

# zeq_library(NAME folder DEPS ... PCH set...): one static library per folder
# of src/, built from every .cc below it, with the precompiled header sets
# most of its files want; its test binary takes the same sets.
function(zeq_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cc)
  set_property(GLOBAL PROPERTY ZEQ_PCH_OF_${folder} ${ARG_PCH})
  if(sources)
    add_library(zeq_${folder} STATIC ${sources})
    target_include_directories(zeq_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zeq_${folder} PUBLIC ${ARG_DEPS})
    zeq_precompile(zeq_${folder} ${ARG_PCH})
    zeq_unity(zeq_${folder} 16)
  else()
    add_library(zeq_${folder} INTERFACE)
    target_include_directories(zeq_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zeq_${folder} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zeq_test(folder [SHARDS n] DEPS ... PCH set...): one test binary per
# library, from every *_test.cc below tests/<folder>, with its library's
# precompiled header sets and the named ones its tests add. With SHARDS, its tests are split
# into n ctest entries (<folder>_0 ...) that run side by side, for a binary
# whose tests mostly wait on the processes they start.
function(zeq_test folder)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_test ${sources})
  # Test code itself needs no optimisation (the libraries under test keep
  # theirs); it would cost a third of the test binaries' compile time.
  target_compile_options(${folder}_test PRIVATE -O0)
  zeq_unity(${folder}_test 8)
  target_include_directories(${folder}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${folder}_test PRIVATE zeq_${folder} zeq_test_support ${ARG_DEPS}
                        GTest::gmock GTest::gtest GTest::gtest_main)
  get_property(pch GLOBAL PROPERTY ZEQ_PCH_OF_${folder})
  zeq_precompile(${folder}_test gtest ${pch} ${ARG_PCH})
  target_compile_definitions(${folder}_test PRIVATE
    ZEQ_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZEQ_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(NOT ARG_SHARDS)
    add_test(NAME ${folder} COMMAND ${folder}_test)
    set_tests_properties(${folder} PROPERTIES TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${folder}_${shard} COMMAND ${folder}_test)
    set_tests_properties(${folder}_${shard} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
