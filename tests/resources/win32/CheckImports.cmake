# cmake -DOBJDUMP=<objdump> -DEXE=<program> [-DCONSOLE=ON] -P CheckImports.cmake
# Fails unless every DLL the program imports is one Windows takes from its
# own folder whatever folder the program runs from (so the program runs from
# a bare folder, and a DLL planted beside it is never loaded before its
# first line), and it is a windowed program (a console one with CONSOLE). Those are the known DLLs
# (Windows 10 and 11), and comctl32, which the manifest's side-by-side
# assembly redirects to the system's copy. And it keeps the hardening the
# build gives it (address space layout randomisation, high-entropy on
# 64-bit, data execution prevention) and no time stamp, which would make
# every build of the same sources differ.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../../support/win32/KnownDlls.txt known REGEX "^[a-z0-9_]+$")
set(WINDOWS_DLLS comctl32.dll)
foreach(name IN LISTS known)
  list(APPEND WINDOWS_DLLS ${name}.dll)
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${rc})")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${EXE}: no import table found")
endif()
set(foreign "")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND names ${dll})
  if(NOT lower IN_LIST WINDOWS_DLLS)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXE} imports DLLs that Windows looks for beside the program first: ${foreign}")
endif()

if(NOT CONSOLE AND NOT dump MATCHES "Subsystem[ \t]+0*2[ \t]+\\(Windows GUI\\)")
  message(FATAL_ERROR "${EXE} is not a windowed (GUI) program")
endif()
set(missing "")
set(flags DYNAMIC_BASE NX_COMPAT)
if(dump MATCHES "Magic[ \t]+020b")
  list(APPEND flags HIGH_ENTROPY_VA)
endif()
foreach(flag IN LISTS flags)
  if(NOT dump MATCHES "DllCharacteristics[^\n]*\n([ \t]+[A-Z_]+\n)*[ \t]+${flag}\n")
    list(APPEND missing ${flag})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${EXE} lacks ${missing}")
endif()
if(NOT dump MATCHES "Time/Date[ \t]+Thu Jan  1 00:00:00 1970")
  string(REGEX MATCH "Time/Date[^\n]*" stamp "${dump}")
  message(FATAL_ERROR "${EXE} carries a time stamp: ${stamp}")
endif()
message(STATUS "${EXE} imports only: ${names}; ${flags}; no time stamp")
