# Helpers shared by every folder.
#
#   corvane_library(app_logging SOURCES a.cpp b.cpp DEPS ui_foundation app_core)
#   corvane_tests(app_logging SOURCES a_test.cpp DEPS tools_fake_x)
#
# A library is static, its include root is the repository root (so headers
# are included as "app/logging/app_log.h"), and its tests are one binary
# named <library>_test registered with CTest.
#
# Test binaries are unity builds (CORVANE_UNITY, on by default): their files
# are compiled in batches, so GoogleTest and the test helpers' headers are
# parsed and compiled once per batch instead of once per file. A batch is one
# translation unit: helpers in anonymous namespaces of two test files of one
# folder must not share a name (shared ones go in a *_test_support.h).

option(CORVANE_UNITY "Compile test binaries in unity batches" ON)
set(CORVANE_UNITY_BATCH 8 CACHE STRING "Test files per unity batch")

function(corvane_unity target)
  if(CORVANE_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH})
    # Each file is a header of its batch to GCC, which would then warn about
    # every anonymous-namespace type handed to a template of another file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvane_unity(${name})
endfunction()

function(corvane_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${name} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_test PRIVATE
    CORVANE_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  corvane_unity(${name}_test)
  gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "CORVANE_UNDER_TEST=1")
endfunction()

function(corvane_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# One folder, one library: every .cpp but *_test.cpp and *_bench.cpp is a
# source, every *_test.cpp goes into the folder's test binary and every
# *_bench.cpp becomes a benchmark program <library>_bench.
#
#   corvane_folder(app_core DEPS ui_foundation app_platform TEST_DEPS tools_x)
function(corvane_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs "")
  set(tests "")
  set(benches "")
  foreach(f IN LISTS all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_bench\\.cpp$")
      list(APPEND benches ${f})
    else()
      list(APPEND srcs ${f})
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  corvane_library(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
  if(tests)
    corvane_tests(${name} SOURCES ${tests} DEPS ${ARG_TEST_DEPS})
  endif()
  if(benches AND CORVANE_BENCHMARKS)
    corvane_benchmark(${name}_bench SOURCES ${benches} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
