# GoogleTest for native and cross builds, and quelt_add_test().
include(GoogleTest)
enable_testing()

if(CMAKE_CROSSCOMPILING)
  # Debian ships the GoogleTest sources; build them with the cross compiler.
  set(QUELT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUELT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The sources define the GTest:: aliases themselves.

  # Only 64-bit Windows programs run here (this kernel runs no 32-bit code).
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(QUELT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
    # A prefix, and so a Wine server, of its own for a test that changes
    # what every program of its server sees (a smaller screen): wine-run-own.
    set(QUELT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix-own)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run-own @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(QUELT_RUN_TESTS ON)
    # One Wine server for the whole run: every Windows test requires it.
    add_test(NAME wine.StartServer COMMAND ${CMAKE_BINARY_DIR}/wine-run --start-server)
    add_test(NAME wine.StopServer COMMAND ${CMAKE_BINARY_DIR}/wine-run --stop-server)
    set_tests_properties(wine.StartServer PROPERTIES FIXTURES_SETUP WineServer TIMEOUT 300)
    set_tests_properties(wine.StopServer PROPERTIES FIXTURES_CLEANUP WineServer TIMEOUT 60)
    set(QUELT_TEST_FIXTURES FIXTURES_REQUIRED WineServer)
    # With the server the tests share its one desktop, and the foreground
    # window is the desktop's: a test that shows a window takes the
    # activation, and with it the keyboard focus and a button's press, from
    # whatever window another test shows at the time. The tests that show
    # windows there take turns; the lock also keeps Quelt.exe to one copy
    # at a time, as a session runs it. Tests on a desktop of their own
    # (explorer /desktop on a private display) need no turn.
    set(QUELT_WINE_DESKTOP RESOURCE_LOCK WineDesktop)
  else()
    set(QUELT_RUN_TESTS OFF)
  endif()
else()
  find_package(GTest REQUIRED)
  set(QUELT_RUN_TESTS ON)
  set(QUELT_WINE_DESKTOP)
endif()

# quelt_private_home(<target>): a native test program gets a home,
# configuration, cache, data and runtime folder of its own for each run
# (tests/support/linux/PrivateHome.cpp), whatever the machine's are.
if(NOT CMAKE_CROSSCOMPILING)
  add_library(quelt_test_home OBJECT ${PROJECT_SOURCE_DIR}/tests/support/linux/PrivateHome.cpp)
  target_link_libraries(quelt_test_home PRIVATE quelt_warnings)
endif()
function(quelt_private_home target)
  if(NOT CMAKE_CROSSCOMPILING)
    target_link_libraries(${target} PRIVATE quelt_test_home)
  endif()
endfunction()

# quelt_add_test(<name> SOURCES ... [LIBS ...] [PROPERTIES ...])
# Builds a GoogleTest program that links the portable library; its cases are
# listed when ctest runs (under Wine for Windows builds), never at build time.
# Each case carries the program's name as its label (the linux-tsan test
# preset picks its programs by label).
function(quelt_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quelt_core quelt_warnings GTest::gmock GTest::gtest GTest::gtest_main ${T_LIBS})
  quelt_private_home(${name})
  if(QUELT_RUN_TESTS)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT 600 LABELS ${name} ${QUELT_TEST_FIXTURES} ${T_PROPERTIES})
  endif()
endfunction()
