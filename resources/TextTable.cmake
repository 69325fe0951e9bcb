# Turns the pictures' translation table (tools/artgen/Texts.txt) into what
# the program says to screen readers: one UTF-8 block per language,
# <OUT_DIR>/<block in hex>.txt, lines "key=text". A paragraph break stays
# the two characters \n. Placeholders are expanded as the artwork generator
# expands them (the button names of the language, the generator's version and
# support address); the layout marks are resolved for speech: "~" becomes a
# space, "^" and "|" go. The languages and their blocks are the one list
# (resources/Languages.txt), so nothing here is a second copy of a text.
# Fails, naming key and language, when a language lacks a text or a
# placeholder is unknown.
#
#   cmake -DTEXTS=<Texts.txt> -DLANGUAGES=<Languages.txt> -DCATALOGUE=<Catalogue.cpp>
#         -DSCREENS=<Screens.txt> -DOUT_DIR=<dir> -P TextTable.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TEXTS LANGUAGES CATALOGUE SCREENS OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "TextTable.cmake: ${var} is not set")
  endif()
endforeach()

# The languages and their blocks.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/Languages.cmake)
quelt_read_languages(${LANGUAGES} codes)

# The values the generator puts in for {VERSION} and {EMAIL}.
file(READ ${CATALOGUE} catalogue)
foreach(pair "VERSION;VERSION" "EMAIL;SUPPORT_EMAIL")
  list(GET pair 0 placeholder)
  list(GET pair 1 constant)
  if(NOT catalogue MATCHES "constexpr const char\\* ${constant} = \"([^\"]*)\";")
    message(FATAL_ERROR "TextTable.cmake: ${constant} not found in ${CATALOGUE}")
  endif()
  set(fixed_${placeholder} "${CMAKE_MATCH_1}")
endforeach()

# The step strip of the step screens (the screen catalogue): [screen.step]
# becomes <screen>.step for each picture that shows the strip, beside its
# heading's <screen>.head, {STEP} and {STEPS} put in, as the dots show it.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/Screens.cmake)
quelt_read_screens(${SCREENS})
set(step_rows)
foreach(id IN LISTS screen_pictures)
  if(pic_${id}_strip GREATER 0)
    if(NOT pic_${id}_head MATCHES "^([a-z]+)\\.head$")
      message(FATAL_ERROR "TextTable.cmake: picture ${id} shows the strip but its heading is not <screen>.head")
    endif()
    list(APPEND step_rows "${pic_${id}_strip}:${CMAKE_MATCH_1}")
  endif()
endforeach()
set(step_count ${screen_strip_steps})

# Read line by line without CMake lists: texts hold ";" and brackets.
file(READ ${TEXTS} content)
string(APPEND content "\n")
set(keys)
set(key "")
set(line_no 0)
while(NOT content STREQUAL "")
  string(FIND "${content}" "\n" eol)
  string(SUBSTRING "${content}" 0 ${eol} line)
  math(EXPR next "${eol} + 1")
  string(SUBSTRING "${content}" ${next} -1 content)
  math(EXPR line_no "${line_no} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "^\\[([^]]+)\\]$")
    set(key "${CMAKE_MATCH_1}")
    list(APPEND keys "${key}")
    continue()
  endif()
  string(FIND "${line}" "=" eq)
  if(eq LESS 1 OR key STREQUAL "")
    message(FATAL_ERROR "${TEXTS}:${line_no}: expected 'lang = text'")
  endif()
  string(SUBSTRING "${line}" 0 ${eq} lang)
  string(STRIP "${lang}" lang)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${line}" ${eq} -1 text)
  string(STRIP "${text}" text)
  set("text_${key}_${lang}" "${text}")
endwhile()

file(MAKE_DIRECTORY ${OUT_DIR})
foreach(lang IN LISTS codes)
  set(out "")
  foreach(key IN LISTS keys)
    if(NOT DEFINED "text_${key}_${lang}")
      message(FATAL_ERROR "${TEXTS}: [${key}] has no text for '${lang}'")
    endif()
    set(text "${text_${key}_${lang}}")
    foreach(pair "OK;btn.ok" "CANCEL;btn.cancel" "CLOSE;btn.close" "TRY_AGAIN;btn.try_again")
      list(GET pair 0 placeholder)
      list(GET pair 1 label)
      string(REPLACE "{${placeholder}}" "${text_${label}_${lang}}" text "${text}")
    endforeach()
    string(REPLACE "{VERSION}" "${fixed_VERSION}" text "${text}")
    string(REPLACE "{EMAIL}" "${fixed_EMAIL}" text "${text}")
    string(REPLACE "~" " " text "${text}")
    string(REPLACE "^" "" text "${text}")
    string(REPLACE "|" "" text "${text}")
    if(key STREQUAL "screen.step")
      # No ";" in these: a list is safe.
      foreach(row IN LISTS step_rows)
        string(REGEX MATCH "^([0-9]+):([a-z]+)$" _ "${row}")
        string(REPLACE "{STEP}" "${CMAKE_MATCH_1}" step "${text}")
        string(REPLACE "{STEPS}" "${step_count}" step "${step}")
        string(APPEND out "${CMAKE_MATCH_2}.step=${step}\n")
      endforeach()
      set(text "${step}")
    else()
      string(APPEND out "${key}=${text}\n")
    endif()
    if(text MATCHES "{[A-Z_]*}")
      message(FATAL_ERROR "${TEXTS}: [${key}] '${lang}' has an unknown placeholder ${CMAKE_MATCH_0}")
    endif()
  endforeach()
  string(APPEND out "support.email=${fixed_EMAIL}\n")
  file(WRITE ${OUT_DIR}/${block_${lang}}.txt "${out}")
endforeach()
