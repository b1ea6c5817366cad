# zeq_library(NAME folder DEPS ...): one static library per folder of src/,
# built from every .cc below it.
function(zeq_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cc)
  if(sources)
    add_library(zeq_${folder} STATIC ${sources})
    target_include_directories(zeq_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zeq_${folder} PUBLIC ${ARG_DEPS})
  else()
    add_library(zeq_${folder} INTERFACE)
    target_include_directories(zeq_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zeq_${folder} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zeq_test(folder [SHARDS n] DEPS ...): one test binary per library, from
# every *_test.cc below tests/<folder>. With SHARDS, its tests are split
# into n ctest entries (<folder>_0 ...) that run side by side, for a binary
# whose tests mostly wait on the processes they start.
function(zeq_test folder)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_test ${sources})
  # Test code itself needs no optimisation (the libraries under test keep
  # theirs); it would cost a third of the test binaries' compile time.
  target_compile_options(${folder}_test PRIVATE -O0)
  target_include_directories(${folder}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${folder}_test PRIVATE zeq_${folder} zeq_test_support ${ARG_DEPS}
                        GTest::gmock GTest::gtest GTest::gtest_main)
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
