# Cross build for 64-bit Windows with MinGW-w64 (posix thread model, for std::thread),
# tests run under wine. Use:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SARNOVIK_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${SARNOVIK_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${SARNOVIK_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${SARNOVIK_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${SARNOVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW-w64 declares the POSIX *_r time functions (localtime_r, gmtime_r) only when asked.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L")

# Each .exe carries its own C++ runtime and winpthreads, so it runs without any DLL
# beside it, under wine as on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests and test discovery run the .exe files through wine, by a small launcher in the
# build folder: the build's own prefix (made on first use, headless), no wine chatter.
# WINEPREFIX and WINEDEBUG from the caller win.
find_program(SARNOVIK_WINE NAMES wine wine64)
find_program(SARNOVIK_WINESERVER NAMES wineserver)
get_property(_sarnovik_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(SARNOVIK_WINE AND SARNOVIK_WINESERVER AND NOT _sarnovik_in_try_compile)
  get_filename_component(SARNOVIK_SOURCE_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/../scripts" ABSOLUTE)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/sarnovik-wine" @ONLY CONTENT [=[#!/bin/sh
# Runs a Windows program of this build under wine (written by toolchain-mingw-w64.cmake).
: "${WINEPREFIX:=@CMAKE_BINARY_DIR@/wineprefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG--all}"
# No display, and no offer to install Mono or Gecko while the prefix is made.
export DISPLAY=
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES-mscoree,mshtml=}"
# The wine server and its service processes must not inherit the caller's output: ctest
# would wait for them to close it. They are started detached, once, under a lock (the
# first start also makes the prefix), and the server lingers 30 s for the next program.
# Neither may keep the lock open.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if "@SARNOVIK_WINESERVER@" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "@SARNOVIK_WINE@" wineboot -i </dev/null >/dev/null 2>&1 9>&-
  fi
  # The window's Chinese texts need a Chinese font, as on a Chinese Windows.
  "@SARNOVIK_SOURCE_SCRIPTS@/wine-cjk-font.sh" </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$WINEPREFIX/.start.lock"
# No QT_* variable is set here: wine hands none of them on to a Windows program (the
# window's tests choose their platform and font folder themselves).
exec "@SARNOVIK_WINE@" "$@"
]=])
  file(CHMOD "${CMAKE_BINARY_DIR}/sarnovik-wine" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/sarnovik-wine")
endif()

# Qt for Windows: the static qtbase that scripts/build-qt-windows.sh builds from Debian's
# qt6-base source, found in its cache folder (or where SARNOVIK_QT_WINDOWS_DIR, as a CMake
# or environment variable, says). Its host tools are Debian's own (/usr). Without it only
# the core, the CLI and their tests are built (the top CMakeLists finds no Qt then).
if(DEFINED ENV{SARNOVIK_QT_WINDOWS_DIR} AND NOT "$ENV{SARNOVIK_QT_WINDOWS_DIR}" STREQUAL "")
  set(_sarnovik_qt_default "$ENV{SARNOVIK_QT_WINDOWS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_sarnovik_qt_default "$ENV{XDG_CACHE_HOME}/sarnovik/qt6-mingw-6.4.2")
else()
  set(_sarnovik_qt_default "$ENV{HOME}/.cache/sarnovik/qt6-mingw-6.4.2")
endif()
set(SARNOVIK_QT_WINDOWS_DIR "${_sarnovik_qt_default}" CACHE PATH
    "Static Qt 6 for Windows (MinGW-w64), as scripts/build-qt-windows.sh installs it")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SARNOVIK_QT_WINDOWS_DIR)
if(EXISTS "${SARNOVIK_QT_WINDOWS_DIR}/lib/cmake/Qt6/Qt6Config.cmake")
  list(PREPEND CMAKE_FIND_ROOT_PATH "${SARNOVIK_QT_WINDOWS_DIR}")
  list(PREPEND CMAKE_PREFIX_PATH "${SARNOVIK_QT_WINDOWS_DIR}/lib/cmake")
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# OpenSSL for Windows: the static libraries that scripts/build-openssl-windows.sh builds from
# Debian's openssl source, found in its cache folder (or where SARNOVIK_OPENSSL_WINDOWS_DIR,
# as a CMake or environment variable, says). The newest version there is taken.
if(DEFINED ENV{SARNOVIK_OPENSSL_WINDOWS_DIR} AND NOT "$ENV{SARNOVIK_OPENSSL_WINDOWS_DIR}" STREQUAL "")
  set(_sarnovik_openssl_default "$ENV{SARNOVIK_OPENSSL_WINDOWS_DIR}")
else()
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_sarnovik_cache "$ENV{XDG_CACHE_HOME}/sarnovik")
  else()
    set(_sarnovik_cache "$ENV{HOME}/.cache/sarnovik")
  endif()
  file(GLOB _sarnovik_openssl_stamps "${_sarnovik_cache}/openssl-mingw-*/.sarnovik-openssl-complete")
  set(_sarnovik_openssl_default "")
  if(_sarnovik_openssl_stamps)
    list(SORT _sarnovik_openssl_stamps COMPARE NATURAL ORDER DESCENDING)
    list(GET _sarnovik_openssl_stamps 0 _sarnovik_openssl_stamp)
    get_filename_component(_sarnovik_openssl_default "${_sarnovik_openssl_stamp}" DIRECTORY)
  endif()
endif()
set(SARNOVIK_OPENSSL_WINDOWS_DIR "${_sarnovik_openssl_default}" CACHE PATH
    "Static OpenSSL for Windows (MinGW-w64), as scripts/build-openssl-windows.sh installs it")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SARNOVIK_OPENSSL_WINDOWS_DIR)
if(SARNOVIK_OPENSSL_WINDOWS_DIR AND EXISTS "${SARNOVIK_OPENSSL_WINDOWS_DIR}/include/openssl/ssl.h")
  list(PREPEND CMAKE_FIND_ROOT_PATH "${SARNOVIK_OPENSSL_WINDOWS_DIR}")
  set(OPENSSL_ROOT_DIR "${SARNOVIK_OPENSSL_WINDOWS_DIR}")
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
