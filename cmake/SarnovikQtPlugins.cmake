# sarnovik_import_qt_platforms(<target> <platform>...)
# A static Qt (the Windows cross build) loads no plugins at run time: the platform plugins a
# program needs are linked into it. <platform> is the plugin's name as Qt's CMake targets
# spell it: Windows (QWindowsIntegrationPlugin), Offscreen (QOffscreenIntegrationPlugin).
# With a shared Qt (Debian's) this does nothing: the plugins are loaded from Qt's folder.
# The program draws PNG alone (built into Qt's GUI library) in Qt's Fusion style, so no
# image-format plugin (GIF, ICO, JPEG with its libjpeg) and no style plugin is linked in.
function(sarnovik_import_qt_platforms target)
  get_target_property(_qt_type Qt6::Core TYPE)
  if(NOT _qt_type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set(_plugins "")
  foreach(_platform IN LISTS ARGN)
    list(APPEND _plugins Qt6::Q${_platform}IntegrationPlugin)
  endforeach()
  qt_import_plugins(${target} INCLUDE ${_plugins} EXCLUDE_BY_TYPE imageformats styles)
endfunction()

# A cross build runs the build machine's rcc (Debian's, which compresses with zstd) for a Qt
# built without zstd: resources compressed that way would call a function that Qt lacks.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_AUTORCC_OPTIONS --no-zstd)
endif()
