# Test registration shared by every subsystem.
#
# telvano_add_tests(<library> [LIBS extra...] [SOURCES support.cpp...])
#   Every tests/<unit>_test.cpp of the calling folder becomes one GoogleTest
#   program, <library>_<unit>_test, linked with <library>. Its tests are
#   labelled "portable" so the sanitizer run can select them. Files named
#   tests/*_wine_test.cpp are Wine programs (TelvanoWine.cmake), not these.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# Where tests find the read-only shared data and the Python that has PIL,
# numpy and scipy (the first python3 on PATH may lack them).
set(TELVANO_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "Shared read-only data")
set(TELVANO_PYTHON "/usr/bin/python3" CACHE FILEPATH "Python used by the test oracles")

function(telvano_add_tests library)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(FILTER test_files EXCLUDE REGEX "_wine_test\\.cpp$")
  set(definitions
    TELVANO_SHARED_DIR="${TELVANO_SHARED_DIR}"
    TELVANO_PYTHON="${TELVANO_PYTHON}"
    TELVANO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  # The support sources compile once for all the programs; their folders'
  # headers are the programs' too.
  set(support "")
  if(ARG_SOURCES)
    set(support ${library}_test_support)
    add_library(${support} OBJECT ${ARG_SOURCES})
    target_link_libraries(${support} PUBLIC ${library} ${ARG_LIBS} GTest::gtest)
    target_compile_definitions(${support} PRIVATE ${definitions})
    foreach(source ${ARG_SOURCES})
      get_filename_component(folder ${source} DIRECTORY)
      target_include_directories(${support} PUBLIC ${folder})
    endforeach()
  endif()
  foreach(test_file ${test_files})
    get_filename_component(unit ${test_file} NAME_WE)
    set(target ${library}_${unit})
    add_executable(${target} ${test_file})
    target_link_libraries(${target} PRIVATE ${support} ${library} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ${definitions}
      TELVANO_TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/${target}.work")
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}.work)
    gtest_discover_tests(${target}
      TEST_PREFIX ${target}.
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}.work
      PROPERTIES LABELS portable
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# telvano_add_fuzzer(<name> <library> <corpus folder>)
#   fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput. With TELVANO_FUZZ
#   (configure with CC=clang CXX=clang++) it links with libFuzzer for long
#   runs; otherwise it links with a replay driver and its corpus runs as a
#   short smoke test in every build.
function(telvano_add_fuzzer name library corpus)
  set(target ${name}_fuzz)
  if(TELVANO_FUZZ)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp
                             ${PROJECT_SOURCE_DIR}/testing/fuzz_replay_main.cpp)
    add_test(NAME ${target}_smoke COMMAND ${target} ${corpus})
    set_tests_properties(${target}_smoke PROPERTIES LABELS portable)
  endif()
  target_link_libraries(${target} PRIVATE ${library})
endfunction()
