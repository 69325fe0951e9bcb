# What the Linux program installs, and its Debian package (CPack DEB, made
# by scripts/make-packages): the program, the udev rule, the desktop entry
# with the firmware package's file type, the icons, the AppStream metadata,
# the manual page and the package's own documents. Included from
# app/CMakeLists.txt.
include(GNUInstallDirs)
set(quelt_linux_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(quelt_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The files that name the machine are templates (*.in), filled from its
# profile (QUELT_MACHINE_*, device/MachineProfile.txt).
foreach(name 70-quelt.rules ${QUELT_APP_ID}.metainfo.xml quelt-mime.xml quelt.1 copyright)
  configure_file(${quelt_linux_dir}/${name}.in ${quelt_gen_dir}/${name} @ONLY)
endforeach()
set(QUELT_LINUX_PACKAGING_DIR ${quelt_gen_dir} CACHE INTERNAL "The packaging files made from templates")

install(TARGETS quelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads /usr/lib/udev/rules.d (and <prefix>/lib/udev under its own
# prefix only when that is /usr).
install(FILES ${quelt_gen_dir}/70-quelt.rules DESTINATION lib/udev/rules.d)
# The desktop entry and the AppStream metadata share the application's id
# (QUELT_APP_ID, set at the top).
install(FILES ${quelt_linux_dir}/${QUELT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quelt_gen_dir}/quelt-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quelt.xml)
install(FILES ${quelt_gen_dir}/${QUELT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon at every size the resources hold.
file(GLOB quelt_icons RELATIVE ${PROJECT_SOURCE_DIR}/resources/icon ${PROJECT_SOURCE_DIR}/resources/icon/*.png)
foreach(icon IN LISTS quelt_icons)
  get_filename_component(size ${icon} NAME_WE)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icon/${icon}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quelt.png)
endforeach()

# Manual page and changelog compressed as Debian wants them: gzip -9, no
# name or time stamp, so that the package builds the same every time.
find_program(QUELT_GZIP gzip)
if(QUELT_GZIP)
  foreach(src ${quelt_gen_dir}/quelt.1 ${quelt_linux_dir}/changelog)
    get_filename_component(dst ${src} NAME)
    add_custom_command(OUTPUT ${quelt_gen_dir}/${dst}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${quelt_gen_dir}
      COMMAND ${QUELT_GZIP} -9nc ${src} > ${quelt_gen_dir}/${dst}.gz
      DEPENDS ${src} VERBATIM)
  endforeach()
  add_custom_target(quelt_linux_docs ALL DEPENDS ${quelt_gen_dir}/quelt.1.gz ${quelt_gen_dir}/changelog.gz)
  install(FILES ${quelt_gen_dir}/quelt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${quelt_gen_dir}/changelog.gz ${quelt_gen_dir}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quelt)
endif()

set(QUELT_DEB_MAINTAINER "Quelt maintainers <maintainers@quelt.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelt)
set(CPACK_PACKAGE_VENDOR Quelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUELT_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for a USB cutting machine")
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quelt installs a firmware package on one model of USB cutting machine
(USB ${QUELT_MACHINE_VENDOR_ID_LC}:${QUELT_MACHINE_PRODUCT_ID_LC}). It finds the machine, asks it for its firmware version
and, when the package is newer, guides the user through the update with
pictures in the user's language.
.
A udev rule gives the logged-in user access to the machine, so no
administrator rights are needed to run it. Firmware package files open
with Quelt from the file manager.")
# Dependencies as dpkg-shlibdeps finds them in the program, and the Qt
# release it was built with: it calls Qt's private platform interface (the
# Wayland dialogs, ui/fw/qt/QtWaylandDialog.cpp), which holds for one
# release alone.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_package(Qt6 REQUIRED COMPONENTS Core)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-base-abi (= ${Qt6Core_VERSION})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${quelt_linux_dir}/postinst ${quelt_linux_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
