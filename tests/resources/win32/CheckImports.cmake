# cmake -DOBJDUMP=<objdump> -DEXE=<program> -P CheckImports.cmake
# Fails unless every DLL the program imports is one Windows itself ships
# (so the program runs from a bare folder) and it is a windowed program.
cmake_minimum_required(VERSION 3.25)
set(WINDOWS_DLLS
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll gdiplus.dll kernel32.dll
  msvcrt.dll ole32.dll oleacc.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll
  version.dll winspool.drv ws2_32.dll)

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
  message(FATAL_ERROR "${EXE} needs DLLs that Windows does not ship: ${foreign}")
endif()

if(NOT dump MATCHES "Subsystem[ \t]+0*2[ \t]+\\(Windows GUI\\)")
  message(FATAL_ERROR "${EXE} is not a windowed (GUI) program")
endif()
message(STATUS "${EXE} imports only: ${names}")
