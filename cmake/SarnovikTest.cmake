# sarnovik_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>]
#                   [SERIAL])
# SERIAL: its cases run alone (they time a window manager on an X server of their own).
# One GoogleTest executable, registered with CTest test by test.

# Cross builds (Windows, tests under wine): GoogleTest from its sources, built with the same
# toolchain; the test lists are read when ctest runs, so a build needs no wine.
if(CMAKE_CROSSCOMPILING AND SARNOVIK_BUILD_TESTS AND NOT TARGET GTest::gtest_main)
  set(SARNOVIK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # Win32 threads inside gtest
  add_subdirectory(${SARNOVIK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  # Recent GoogleTest names its targets so itself.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  if(NOT TARGET GTest::gmock)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()

function(sarnovik_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  # CMake 3.25's test discovery splits list values apart, so a second label or variable
  # would be taken for a property name: one of each at most.
  list(LENGTH T_LABELS n_labels)
  list(LENGTH T_ENV n_env)
  if(n_labels GREATER 1 OR n_env GREATER 1)
    message(FATAL_ERROR "sarnovik_add_test(${T_NAME}): one LABELS value and one ENV value at most")
  endif()
  set(props LABELS "${T_LABELS}")
  # No test reaches the machine's system bus: unless a test starts a bus of its own, the
  # time service's address leads nowhere.
  list(APPEND props ENVIRONMENT_MODIFICATION
       "DBUS_SYSTEM_BUS_ADDRESS=set:unix:path=/nonexistent/sarnovik-tests-have-no-system-bus")
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(CMAKE_CROSSCOMPILING AND "app" IN_LIST T_LIBS)
    # Under wine the window's settings live in the prefix's registry, which every test
    # program shares (on Linux each has a folder of its own): cases that write them must
    # not run at once, or one reads what another has just stored.
    list(APPEND props RESOURCE_LOCK user_settings_in_the_registry)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Listed through the emulator at the first ctest run; the first wine start may have
    # to make its prefix.
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 240
                         PROPERTIES ${props})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()
