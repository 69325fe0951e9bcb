# The program's resources besides the pictures and the icon (quelt_images):
#   quelt_dialogs         OBJECT library with the four DIALOGEX templates
#                         (written by ui/CMakeLists.txt from ui/Dialogs.txt);
#                         any Windows program that shows the wizard links it.
#   quelt_add_program_resources(<target>)
#                         the manifest and the version record of Quelt.exe,
#                         configured for the target architecture.
#   quelt_add_program_manifest(<target>)
#                         the same manifest alone, for the demo: its DLLs
#                         (comctl32 6 from the system's assembly) and its
#                         look are Quelt.exe's.
# Included from app/CMakeLists.txt in Windows builds.

# Also read by the functions below when another folder calls them.
set(QUELT_RESOURCES_WIN32_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

add_library(quelt_dialogs OBJECT ${QUELT_DIALOGS_RC})
target_include_directories(quelt_dialogs PRIVATE ${PROJECT_SOURCE_DIR})
set_source_files_properties(${QUELT_DIALOGS_RC} PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/resources/ResourceIds.h)

macro(quelt_configure_manifest target)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(QUELT_MANIFEST_ARCH amd64)
  else()
    set(QUELT_MANIFEST_ARCH x86)
  endif()
  set(QUELT_VERSION_TEXT ${PROJECT_VERSION})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(QUELT_MANIFEST_FILE ${dir}/Quelt.manifest)
  configure_file(${QUELT_RESOURCES_WIN32_DIR}/Quelt.manifest.in ${QUELT_MANIFEST_FILE} @ONLY)
endmacro()

function(quelt_add_program_resources target)
  quelt_configure_manifest(${target})
  configure_file(${QUELT_RESOURCES_WIN32_DIR}/Quelt.rc.in ${dir}/Quelt.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/Quelt.rc)
  # windres reads the manifest itself.
  set_source_files_properties(${dir}/Quelt.rc PROPERTIES OBJECT_DEPENDS ${QUELT_MANIFEST_FILE})
endfunction()

function(quelt_add_program_manifest target)
  quelt_configure_manifest(${target})
  file(CONFIGURE OUTPUT ${dir}/Manifest.rc CONTENT
       "#include <winresrc.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${QUELT_MANIFEST_FILE}\"\n")
  target_sources(${target} PRIVATE ${dir}/Manifest.rc)
  set_source_files_properties(${dir}/Manifest.rc PROPERTIES OBJECT_DEPENDS ${QUELT_MANIFEST_FILE})
endfunction()
