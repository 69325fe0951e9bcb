# What the Windows zip holds, as the install component quelt_windows that
# scripts/make-packages installs from the x86_64 and the i686 build into
# one folder (and signs, sums and zips): Quelt.exe and README.txt. The
# x86_64 program sits at the top, beside where the user puts the package;
# the i686 one in 32-bit/. Included from app/CMakeLists.txt.

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(quelt_package_dest .)
else()
  set(quelt_package_dest 32-bit)
endif()
install(TARGETS quelt RUNTIME DESTINATION ${quelt_package_dest} COMPONENT quelt_windows)

# Notepad-friendly line ends; the model word from the machine's profile.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION . COMPONENT quelt_windows)
set(QUELT_WINDOWS_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt CACHE INTERNAL "The zip's how-to, made from a template")

