# The layering check: cmake -P cmake/CheckLayers.cmake [-DROOT=<source dir>]
#
# Each product folder is a layer, in this order from the bottom:
#   base, resources, device, update, ui/fw, ui, app, demo
# A file may include headers of its own layer and of layers below it, never
# of a layer above. A portable file (one outside a win32/, linux/ or qt/
# folder) may not include a header from any platform folder, nor a system
# header of one platform (<windows.h> and the other Win32 headers, Qt's
# <Q...>, <sys/...>, <linux/...>, POSIX headers), so platform types stay out
# of portable includers. Tests, benchmarks and tools are not
# layers: they may use everything. Fails with one line per offending include.
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(layers base resources device update ui/fw ui app demo)

# The layer of a path relative to ROOT (the longest matching folder), or -1.
function(layer_of path outvar)
  set(best -1)
  set(best_len 0)
  set(i 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL "${layer}/" AND len GREATER best_len)
      set(best ${i})
      set(best_len ${len})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${outvar} ${best} PARENT_SCOPE)
endfunction()

set(platform_regex "(^|/)(win32|linux|qt)/")
# System headers that exist on one platform only.
set(system_regex "^(windows|winuser|winbase|winioctl|setupapi|objbase|objidl|ole2|oleacc|shlobj|shellapi|commctrl|gdiplus|dbt|usbprint|Q[A-Za-z]*|qt[a-z]*/.*|sys/.*|linux/.*|unistd|fcntl|poll|signal|pthread|dirent|dlfcn|libudev|termios|pwd)(\\.h)?$")
set(failures "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    layer_of("${file}" own)
    if(NOT file MATCHES "${platform_regex}")
      file(STRINGS "${ROOT}/${file}" system_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
      foreach(line IN LISTS system_includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
        if(header MATCHES "${system_regex}")
          list(APPEND failures "${file}: includes <${header}>: a platform's system header in portable code")
        endif()
      endforeach()
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
      layer_of("${header}" theirs)
      if(theirs EQUAL -1)
        continue()
      endif()
      if(theirs GREATER own)
        list(GET layers ${own} own_name)
        list(GET layers ${theirs} their_name)
        list(APPEND failures "${file}: includes ${header}: layer ${their_name} is above ${own_name}")
      elseif(NOT file MATCHES "${platform_regex}" AND header MATCHES "${platform_regex}")
        list(APPEND failures "${file}: includes ${header}: a platform header in portable code")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(LENGTH failures n)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "Layering check: ${n} include(s) break the layer order:\n  ${text}")
endif()
message(STATUS "Layering check: every include goes down or sideways")
