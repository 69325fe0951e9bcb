# The packaging files made from the machine's profile name the machine.
# The expected lines are written out here, not read from the profile, so
# that a slip in the profile or in a template fails.
#   cmake [-DLINUX_DIR=<generated folder>] [-DWINDOWS_README=<file>] -P MachineInPackaging.cmake
cmake_minimum_required(VERSION 3.25)
set(failures "")

# expect(<file> <line>...): each line stands whole in the file, and no
# placeholder of configure_file is left in it.
function(expect file)
  if(NOT EXISTS "${file}")
    set(failures "${failures}\n  ${file}: missing" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${file}" lines)
  foreach(want IN LISTS ARGN)
    if(NOT want IN_LIST lines)
      set(failures "${failures}\n  ${file}: no line '${want}'")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "@[A-Z_]+@")
      set(failures "${failures}\n  ${file}: placeholder left: ${line}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

if(LINUX_DIR)
  # Lines with ";" would split as CMake lists: the udev rule has none.
  expect(${LINUX_DIR}/70-quelt.rules
         [[SUBSYSTEM=="usbmisc", KERNEL=="lp[0-9]*", ATTRS{idVendor}=="2f19", ATTRS{idProduct}=="0a63", TAG+="uaccess"]])
  expect(${LINUX_DIR}/example.quelt.Quelt.metainfo.xml
         "    <modalias>usb:v2F19p0A63d*</modalias>")
  expect(${LINUX_DIR}/quelt-mime.xml
         [[    <glob pattern="KORVI_*.bin" weight="60"/>]]
         [[    <glob pattern="_KORVI_*.bin" weight="60"/>]])
  expect(${LINUX_DIR}/quelt.1
         ".IR KORVI_Ver1.20.bin ,"
         "on one model of USB cutting machine (USB vendor 0x2F19, product 0x0A63)."
         ".IR KORVI_Ver x.xx .bin")
  expect(${LINUX_DIR}/copyright
         "Quelt: firmware updater for the cutting machine (USB 2f19:0a63).")
endif()
if(WINDOWS_README)
  expect(${WINDOWS_README} "- One firmware package file, such as KORVI_Ver1.20.bin.")
endif()
if(NOT LINUX_DIR AND NOT WINDOWS_README)
  message(FATAL_ERROR "MachineInPackaging.cmake: neither LINUX_DIR nor WINDOWS_README given")
endif()

if(failures)
  message(FATAL_ERROR "The packaging files do not name the machine:${failures}")
endif()
message(STATUS "The packaging files name the machine")
