# quelt_embed_texts(<object library> <list of HEXID=path of the pictures>)
# Generates the text block of every language block that has pictures from
# tools/artgen/Texts.txt (resources/TextTable.cmake, at build time) and
# embeds each under the relative id 99 of its block, as the pictures are:
# RCDATA on Windows, :/texts/XXXX in a Qt resource collection on Linux.
# The blocks are also left in <build>/generated/texts/<block>.txt for tests.
set(QUELT_TEXT_TABLE_ID 99)  # resources/TextTable.h: TEXT_TABLE_ID
set(QUELT_TEXTS_DIR ${CMAKE_BINARY_DIR}/generated/texts)

function(quelt_embed_texts target entries)
  set(blocks)
  foreach(entry IN LISTS entries)
    string(SUBSTRING ${entry} 0 2 block)
    list(APPEND blocks ${block})
  endforeach()
  list(REMOVE_DUPLICATES blocks)
  set(artgen ${PROJECT_SOURCE_DIR}/tools/artgen)
  set(files)
  set(ids)
  foreach(block IN LISTS blocks)
    list(APPEND files ${QUELT_TEXTS_DIR}/${block}00.txt)
    math(EXPR id "0x${block}00 + ${QUELT_TEXT_TABLE_ID}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" id ${id})
    string(TOUPPER ${id} id)
    string(LENGTH ${id} len)
    if(len LESS 4)
      set(id "0${id}")
    endif()
    list(APPEND ids ${id})
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -DTEXTS=${artgen}/Texts.txt -DLANGUAGES=${PROJECT_SOURCE_DIR}/resources/Languages.txt
            -DCATALOGUE=${artgen}/Catalogue.cpp -DSCREENS=${PROJECT_SOURCE_DIR}/resources/Screens.txt
            -DOUT_DIR=${QUELT_TEXTS_DIR}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TextTable.cmake
    DEPENDS ${artgen}/Texts.txt ${PROJECT_SOURCE_DIR}/resources/Languages.txt ${artgen}/Catalogue.cpp
            ${PROJECT_SOURCE_DIR}/resources/Screens.txt ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TextTable.cmake
            ${PROJECT_SOURCE_DIR}/cmake/Languages.cmake ${PROJECT_SOURCE_DIR}/cmake/Screens.cmake
            ${PROJECT_SOURCE_DIR}/cmake/DataLines.cmake
    COMMENT "Text tables of the screens from Texts.txt"
    VERBATIM)
  add_custom_target(${target}_texts DEPENDS ${files})
  add_dependencies(${target} ${target}_texts)
  if(WIN32)
    set(rc "// Generated: the screens' texts per language block; do not edit.\n")
    foreach(block file id IN ZIP_LISTS blocks files ids)
      string(APPEND rc "LANGUAGE 0x${block}, 1\n0x${id} RCDATA \"${file}\"\n")
    endforeach()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_texts.rc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${rc}")
    target_sources(${target} PRIVATE ${out})
    set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${files}")
  else()
    set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/texts\">\n")
    foreach(file id IN ZIP_LISTS files ids)
      string(APPEND qrc "  <file alias=\"${id}\">${file}</file>\n")
    endforeach()
    string(APPEND qrc "</qresource>\n</RCC>\n")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_texts.qrc)
    file(CONFIGURE OUTPUT ${out} CONTENT "${qrc}")
    find_package(Qt6 REQUIRED COMPONENTS Core)
    qt6_add_resources(sources ${out} OPTIONS ${QUELT_RCC_OPTIONS})
    target_sources(${target} PRIVATE ${sources})
  endif()
endfunction()
