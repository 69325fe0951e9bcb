# Embedding PNG files under 16-bit ids: a resource script of type "PNG"
# (language 0x0409) on Windows, a Qt resource collection on Linux.

# images/0900/04.png -> 0x0904 (the folder is the block in hex, the file the
# relative id in decimal).
function(quelt_image_resource_id file outvar)
  get_filename_component(name ${file} NAME_WE)
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(block ${dir} NAME)
  if(NOT block MATCHES "^[0-9A-F][0-9A-F]00$" OR NOT name MATCHES "^[0-9][0-9]$")
    message(FATAL_ERROR "Image ${file} is not named <block>/<id>.png")
  endif()
  string(REGEX REPLACE "^0" "" rel ${name})
  math(EXPR id "0x${block} + ${rel}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" id ${id})
  string(TOUPPER ${id} id)
  string(LENGTH ${id} len)
  while(len LESS 4)
    set(id "0${id}")
    math(EXPR len "${len} + 1")
  endwhile()
  set(${outvar} ${id} PARENT_SCOPE)
endfunction()

# The sizes of the application icon's pictures, <icon dir>/<size>.png,
# largest first.
function(quelt_icon_sizes icon_dir outvar)
  file(GLOB pngs RELATIVE ${icon_dir} CONFIGURE_DEPENDS ${icon_dir}/*.png)
  set(sizes)
  foreach(png IN LISTS pngs)
    if(png MATCHES "^([0-9]+)\\.png$")
      list(APPEND sizes ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT sizes COMPARE NATURAL ORDER DESCENDING)
  set(${outvar} ${sizes} PARENT_SCOPE)
endfunction()

# quelt_write_catalogue(<header> <list of HEXID=path> <icon dir>)
# What the folders hold, for the code and tests that must agree with them:
# the language blocks that have pictures and the icon's sizes.
function(quelt_write_catalogue header entries icon_dir)
  set(blocks)
  foreach(entry IN LISTS entries)
    string(SUBSTRING ${entry} 0 2 block)
    list(APPEND blocks "0x${block}00")
  endforeach()
  list(REMOVE_DUPLICATES blocks)
  list(SORT blocks)
  list(JOIN blocks ", " block_text)
  quelt_icon_sizes(${icon_dir} sizes)
  list(JOIN sizes ", " size_text)
  file(CONFIGURE OUTPUT ${header} CONTENT [[
#pragma once
// Generated from resources/images and resources/icon; do not edit.

#include <cstdint>

// Resource-id bases of the language blocks that have pictures.
inline constexpr std::uint16_t ARR_IMAGE_LANGUAGE_BLOCKS[] = {@block_text@};
// Sizes of the application icon's pictures, largest first.
inline constexpr int ARR_APP_ICON_SIZES[] = {@size_text@};
]] @ONLY)
endfunction()

# quelt_embed_pngs(<object library> <name> <list of HEXID=path> [icon dir])
# The icon dir holds quelt.ico (Windows icon 128) and <size>.png (Qt).
function(quelt_embed_pngs target name entries)
  set(icon_dir ${ARGN})
  add_library(${target} OBJECT)
  if(WIN32)
    set(rc "// Generated from the image folders; do not edit.\nLANGUAGE 9, 1\n")
    if(icon_dir)
      string(APPEND rc "128 ICON \"${icon_dir}/quelt.ico\"\n")
    endif()
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^([0-9A-F]+)=(.*)$" _ ${entry})
      string(APPEND rc "0x${CMAKE_MATCH_1} PNG \"${CMAKE_MATCH_2}\"\n")
    endforeach()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${rc}")
    target_sources(${target} PRIVATE ${out})
    # windres reads the files itself: rebuild when any of them changes.
    set(deps)
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^[0-9A-F]+=" "" path ${entry})
      list(APPEND deps ${path})
    endforeach()
    if(icon_dir)
      list(APPEND deps ${icon_dir}/quelt.ico)
    endif()
    set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${deps}")
  else()
    set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/png\">\n")
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^([0-9A-F]+)=(.*)$" _ ${entry})
      string(APPEND qrc "  <file alias=\"${CMAKE_MATCH_1}\">${CMAKE_MATCH_2}</file>\n")
    endforeach()
    string(APPEND qrc "</qresource>\n")
    if(icon_dir)
      quelt_icon_sizes(${icon_dir} sizes)
      string(APPEND qrc "<qresource prefix=\"/icon\">\n")
      foreach(size IN LISTS sizes)
        string(APPEND qrc "  <file alias=\"${size}.png\">${icon_dir}/${size}.png</file>\n")
      endforeach()
      string(APPEND qrc "</qresource>\n")
    endif()
    string(APPEND qrc "</RCC>\n")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${qrc}")
    find_package(Qt6 REQUIRED COMPONENTS Core)
    # PNG data does not deflate further; keep the bytes as they are.
    qt6_add_resources(sources ${out} OPTIONS --no-compress ${QUELT_RCC_OPTIONS})
    target_sources(${target} PRIVATE ${sources})
    target_link_libraries(${target} PRIVATE Qt6::Core)
  endif()
endfunction()
