# Windows-bound code: winelib units, Wine programs and their tests.
#
# The Windows parts are real Win32 compiled with Wine's headers and flags and
# linked by wineg++ (see ../shared/DESIGN.md). CMake keeps plain g++ as the
# compiler; a launcher script swaps in wineg++ per target, so portable
# libraries never see Wine's flags (its headers define _WIN32).
#
# TELVANO_WINE (default ON when wineg++ exists and no sanitizer or fuzz build
# is configured) builds them; with it OFF every function below does nothing.
#
# telvano_winelib(<target> <OBJECT|STATIC> <sources>...)
#   A library whose sources are compiled as winelib code. Link it only into
#   Wine programs.
#
# telvano_wine_program(<target> [WINDOWS] [WINELIB] SOURCES <sources>... [LIBS <libs>...])
#   A program linked by wineg++: writes <target>.exe (a launcher script) and
#   <target>.exe.so. Sources listed here are compiled by plain g++, or as
#   winelib code with WINELIB (or pass winelib code through a telvano_winelib
#   library in LIBS). WINDOWS links a
#   GUI program (-mwindows); otherwise it is a console program. Either way the
#   usual Win32 DLLs are linked (TELVANO_WINE_DLLS).
#
# telvano_add_wine_tests(<library> [LIBS <libs>...] [HELPERS <sources>...])
#   Every tests/<unit>_wine_test.cpp of the calling folder becomes one
#   GoogleTest program <library>_<unit>_wine_test.exe, linked with <library>,
#   LIBS and the winelib HELPERS (compiled once per folder). Test sources are
#   plain g++ code that includes only the project's headers; whatever needs
#   <windows.h> goes in the helpers. Each program is one CTest entry (no test
#   discovery: nothing Wine runs at build time) labelled "wine", under a
#   shared RESOURCE_LOCK (one display, one keyboard focus) and a timeout,
#   with the build folder's private prefix in its environment. Every one
#   links the shared waits and failure reports (testing/wine_wait.h).
#
# Running: Wine programs need a display and a prepared prefix. The build
# folder's environment comes from scripts/with-wine.sh <build> <command...>
# (its own Xvfb, the prefix <build>/wineprefix made once, a persistent
# wineserver and desktop, all stopped on exit); scripts/test.sh runs ctest
# through it. In a test, DISPLAY is the Xvfb screen (TELVANO_WINE_SCREEN).
find_program(TELVANO_WINEGXX NAMES wineg++ wineg++-stable PATHS /usr/lib/wine)
set(TELVANO_WINELOADER "/usr/lib/wine/wine64" CACHE FILEPATH "Wine's 64-bit loader")
set(TELVANO_WINE_DEFAULT OFF)
if(TELVANO_WINEGXX AND NOT TELVANO_SANITIZE AND NOT TELVANO_FUZZ)
  set(TELVANO_WINE_DEFAULT ON)
endif()
option(TELVANO_WINE "Build the Windows-bound code as winelib and its tests" ${TELVANO_WINE_DEFAULT})
if(TELVANO_WINE AND (TELVANO_SANITIZE OR TELVANO_FUZZ))
  message(FATAL_ERROR "Wine programs cannot link the sanitizer runtimes: configure TELVANO_WINE=OFF")
endif()

set(TELVANO_WINE_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/wineg++-launcher.sh;${TELVANO_WINEGXX}")
set(TELVANO_WINE_DLLS -luser32 -lgdi32 -lcomctl32 -lcomdlg32 -lshell32 -lshlwapi -lole32 -luuid -lwinmm
    -lopengl32 -lglu32 -lmsvfw32 -ladvapi32)
# The screen the test command's Xvfb gives (width x height x depth).
set(TELVANO_WINE_SCREEN "1920x1200x24")
# Environment of every Wine program started by CTest.
set(TELVANO_WINE_ENVIRONMENT
    "WINELOADER=${TELVANO_WINELOADER}"
    "WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "TELVANO_TESTING_DIR=${PROJECT_SOURCE_DIR}/testing")
# A Wine test program's time limit. Its waits give up well before (see
# testing/wine_wait.h) and say why; the limit only ends a hung program.
set(TELVANO_WINE_TEST_TIMEOUT 300)

function(telvano_winelib target kind)
  if(NOT TELVANO_WINE)
    return()
  endif()
  add_library(${target} ${kind} ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TELVANO_WINE_LAUNCHER}")
  # <windows.h> must not define min and max over the standard library's.
  target_compile_definitions(${target} PRIVATE NOMINMAX)
  # The DLLs follow every winelib library on a program's link line, however
  # deep it sits among the program's libraries.
  if(NOT kind STREQUAL "OBJECT")
    target_link_libraries(${target} INTERFACE ${TELVANO_WINE_DLLS})
  endif()
endfunction()

function(telvano_wine_program target)
  if(NOT TELVANO_WINE)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS;WINELIB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_WINELIB)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TELVANO_WINE_LAUNCHER}")
    target_compile_definitions(${target} PRIVATE NOMINMAX)
  endif()
  set(subsystem -mconsole)
  if(ARG_WINDOWS)
    set(subsystem -mwindows)
  endif()
  # The program is a shared object Wine loads: position-independent code, not PIE.
  set_target_properties(${target} PROPERTIES
    SUFFIX ".exe"
    POSITION_INDEPENDENT_CODE OFF
    CXX_LINKER_LAUNCHER "${TELVANO_WINE_LAUNCHER}")
  target_compile_options(${target} PRIVATE -fPIC)
  target_link_options(${target} PRIVATE ${subsystem})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${TELVANO_WINE_DLLS})
endfunction()

function(telvano_add_wine_tests library)
  if(NOT TELVANO_WINE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;HELPERS" ${ARGN})
  telvano_wine_wait_library()
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_wine_test.cpp)
  set(helpers "")
  if(ARG_HELPERS)
    set(helpers ${library}_wine_test_helpers)
    telvano_winelib(${helpers} OBJECT ${ARG_HELPERS})
    target_link_libraries(${helpers} PRIVATE ${library})
  endif()
  foreach(test_file ${test_files})
    get_filename_component(unit ${test_file} NAME_WE)
    set(target ${library}_${unit})
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.work)
    telvano_wine_program(${target} SOURCES ${test_file}
      LIBS ${library} ${helpers} ${ARG_LIBS} telvano_wine_wait telvano_wine_test_listener
           GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      TELVANO_SHARED_DIR="${TELVANO_SHARED_DIR}"
      TELVANO_PYTHON="${TELVANO_PYTHON}"
      TELVANO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
      TELVANO_TEST_WORK_DIR="${work}")
    file(MAKE_DIRECTORY ${work})
    telvano_wine_test_run(${target} ${target})
  endforeach()
endfunction()

# The waits, step scripts and failure reports every Wine test program links
# (made once).
function(telvano_wine_wait_library)
  if(TARGET telvano_wine_wait)
    return()
  endif()
  telvano_winelib(telvano_wine_wait OBJECT ${PROJECT_SOURCE_DIR}/testing/wine_wait.cpp
                  ${PROJECT_SOURCE_DIR}/testing/step_script.cpp)
  add_library(telvano_wine_test_listener OBJECT ${PROJECT_SOURCE_DIR}/testing/wine_test_listener.cpp)
  target_compile_options(telvano_wine_test_listener PRIVATE -fPIC)
  target_link_libraries(telvano_wine_test_listener PRIVATE GTest::gtest)
  target_include_directories(telvano_wine_wait PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(telvano_wine_test_listener PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# telvano_wine_test_run(<test name> <program> [ARGS ...] [ENVIRONMENT ...])
#   One run of a Wine test program, in its work folder, on the test
#   command's display; ENVIRONMENT adds to the Wine programs' environment.
#   It passes only when the program ran to its end (testing/wine_test_run.sh).
function(telvano_wine_test_run name program)
  cmake_parse_arguments(ARG "" "" "ARGS;ENVIRONMENT" ${ARGN})
  set(environment ${TELVANO_WINE_ENVIRONMENT} ${ARG_ENVIRONMENT})
  add_test(NAME ${name}
           COMMAND sh ${PROJECT_SOURCE_DIR}/testing/wine_test_run.sh $<TARGET_FILE:${program}> ${ARG_ARGS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${program}.work)
  set_tests_properties(${name} PROPERTIES
    LABELS wine
    TIMEOUT ${TELVANO_WINE_TEST_TIMEOUT}
    RESOURCE_LOCK wine_display
    ENVIRONMENT "${environment}")
endfunction()
