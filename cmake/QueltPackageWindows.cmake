# The Windows zip (CPack ZIP), made by scripts/make-packages: Quelt.exe of
# this build and of the builds in QUELT_PACKAGE_BUILD_DIRS, and README.txt.
# The x86_64 program sits at the top, beside where the user puts the
# package; the i686 one in 32-bit/. Included from app/CMakeLists.txt.
set(QUELT_PACKAGE_BUILD_DIRS "" CACHE STRING
    "Other Windows build folders whose Quelt.exe goes into this build's zip")

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(quelt_package_dest .)
else()
  set(quelt_package_dest 32-bit)
endif()
install(TARGETS quelt RUNTIME DESTINATION ${quelt_package_dest} COMPONENT quelt_windows)

# Notepad-friendly line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION . COMPONENT quelt_windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quelt)
set(CPACK_PACKAGE_VENDOR Quelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows)
set(CPACK_PACKAGE_FILE_NAME quelt-${PROJECT_VERSION}-windows)
# Unpacked as it is, beside the package: no folder around the files.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Quelt;quelt_windows;/")
foreach(dir IN LISTS QUELT_PACKAGE_BUILD_DIRS)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${dir};Quelt;quelt_windows;/")
endforeach()
include(CPack)
