# The Win32 backend of the framework layer (ui/fw/win32) and its probe for
# tests and the demo: quelt_fw_win32. Included from ui/CMakeLists.txt on
# Windows.
add_library(quelt_fw_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Win32Accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Accessible.h
  ${CMAKE_CURRENT_LIST_DIR}/Win32Backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Backend.h
  ${CMAKE_CURRENT_LIST_DIR}/Win32Oleacc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Oleacc.h
  ${CMAKE_CURRENT_LIST_DIR}/Win32Paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Paint.h
  ${CMAKE_CURRENT_LIST_DIR}/Win32Probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Templates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Win32Templates.h
  ${CMAKE_CURRENT_LIST_DIR}/../FwProbe.h
)
# The framework layer it serves (which brings the picture store and GDI+).
target_link_libraries(quelt_fw_win32 PUBLIC quelt_fw)
# Subclassing and the standard controls (comctl32), drawing (gdiplus),
# windows and GDI (user32, gdi32), streams for the codecs (ole32), the
# client objects screen readers ask for (oleaut32; oleacc is loaded from
# System32 when a reader first asks, Win32Oleacc.cpp).
target_link_libraries(quelt_fw_win32 PUBLIC comctl32 gdiplus gdi32 user32 ole32 oleaut32 uuid PRIVATE quelt_warnings)
