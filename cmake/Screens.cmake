# The screen catalogue (resources/Screens.txt; its format is described at
# its top): read it, and write the headers made of it. Each header is
# rewritten only when its content changes; editing the catalogue reruns
# CMake.

set(QUELT_PICTURE_KINDS background overlay popup-background message face band figures)

# quelt_read_screens(<Screens.txt>)
# Sets, in the caller's scope:
#   screen_sizes             the sizes' names; size_<size>_cx, size_<size>_cy
#   screen_pictures          the pictures' ids in their order; for each
#                            pic_<id>_name, _kind, _size (empty for one of its
#                            own size), _head, _body, _address (0 or 1),
#                            _caption, _strip (0 for none)
#   screen_strip_steps       the dots of the strip (the highest strip step)
#   screen_steps             the steps' names in order; step_<name>_row:
#                            background overlay face face2 handler (- for none)
#   screen_popups            the pop-ups' names; popup_<name>_row: template
#                            background frame face
# Fails, naming the line, on anything it does not understand.
function(quelt_read_screens file)
  # The lines that are neither blank nor a comment.
  file(STRINGS ${file} lines REGEX "^[ \t]*[^# \t]")
  set(out screen_sizes screen_pictures screen_strip_steps screen_steps screen_popups)
  set(screen_sizes)
  set(screen_pictures)
  set(screen_strip_steps 0)
  set(screen_steps)
  set(screen_popups)
  set(names)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" f "${line}")
    list(LENGTH f nf)
    list(GET f 0 what)
    if(what STREQUAL "size" AND nf GREATER 4)
      list(GET f 1 size)
      list(GET f 2 cx)
      list(GET f 3 cy)
      list(SUBLIST f 4 -1 kinds)
      list(APPEND screen_sizes ${size})
      set(size_${size}_cx ${cx})
      set(size_${size}_cy ${cy})
      list(APPEND out size_${size}_cx size_${size}_cy)
      foreach(kind IN LISTS kinds)
        if(NOT kind IN_LIST QUELT_PICTURE_KINDS)
          message(FATAL_ERROR "${file}: unknown kind ${kind}: ${line}")
        endif()
        set(kind_${kind}_size ${size})
      endforeach()
    elseif(what STREQUAL "picture" AND nf GREATER 3)
      list(GET f 1 id)
      list(GET f 2 name)
      list(GET f 3 kind)
      if(NOT id MATCHES "^[1-9][0-9]?$" OR id EQUAL 99 OR NOT name MATCHES "^IMG_[A-Z0-9_]+$"
         OR NOT kind IN_LIST QUELT_PICTURE_KINDS)
        message(FATAL_ERROR "${file}: not 'picture <id 1 to 98> IMG_<name> <kind> ...': ${line}")
      endif()
      if(id IN_LIST screen_pictures OR name IN_LIST names)
        message(FATAL_ERROR "${file}: a second picture ${id} or ${name}: ${line}")
      endif()
      list(APPEND screen_pictures ${id})
      list(APPEND names ${name})
      set(pic_${id}_name ${name})
      set(pic_${id}_kind ${kind})
      set(pic_${id}_size "${kind_${kind}_size}")
      set(pic_${id}_head "")
      set(pic_${id}_body "")
      set(pic_${id}_address 0)
      set(pic_${id}_caption "")
      set(pic_${id}_strip 0)
      set(fields)
      if(nf GREATER 4)
        list(SUBLIST f 4 -1 fields)
      endif()
      foreach(field IN LISTS fields)
        if(field STREQUAL "address")
          set(pic_${id}_address 1)
        elseif(field MATCHES "^(head|body|caption)=([a-z0-9_.]+)$")
          set(pic_${id}_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        elseif(field MATCHES "^strip=([1-9])$")
          set(pic_${id}_strip ${CMAKE_MATCH_1})
          if(CMAKE_MATCH_1 GREATER screen_strip_steps)
            set(screen_strip_steps ${CMAKE_MATCH_1})
          endif()
        else()
          message(FATAL_ERROR "${file}: picture ${id}: field ${field} not understood")
        endif()
      endforeach()
      foreach(v name kind size head body address caption strip)
        list(APPEND out pic_${id}_${v})
      endforeach()
    elseif(what STREQUAL "step" AND nf EQUAL 7 AND line MATCHES "^step[ \t]+STEP_[A-Z0-9_]+[ \t]")
      list(GET f 1 name)
      list(SUBLIST f 2 -1 row)
      list(APPEND screen_steps ${name})
      set(step_${name}_row "${row}")
      list(APPEND out step_${name}_row)
    elseif(what STREQUAL "popup" AND nf EQUAL 6 AND line MATCHES "^popup[ \t]+POPUP_[A-Z0-9_]+[ \t]")
      list(GET f 1 name)
      list(SUBLIST f 2 -1 row)
      list(GET row 0 template)
      list(GET row 3 face)
      if(NOT (template STREQUAL "IDD_POPUP" AND NOT face STREQUAL "-")
         AND NOT (template STREQUAL "IDD_POPUP_NOBUTTON" AND face STREQUAL "-"))
        message(FATAL_ERROR "${file}: a pop-up with a face is IDD_POPUP, one without IDD_POPUP_NOBUTTON: ${line}")
      endif()
      list(APPEND screen_popups ${name})
      set(popup_${name}_row "${row}")
      list(APPEND out popup_${name}_row)
    else()
      message(FATAL_ERROR "${file}: not understood: ${line}")
    endif()
  endforeach()
  # The screens are made of pictures of the catalogue.
  foreach(kind IN ITEMS step popup)
    foreach(name IN LISTS screen_${kind}s)
      foreach(cell IN LISTS ${kind}_${name}_row)
        if(cell MATCHES "^IMG_" AND NOT cell IN_LIST names)
          message(FATAL_ERROR "${file}: ${name} shows ${cell}, which is no picture")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(NOT screen_pictures OR NOT screen_steps)
    message(FATAL_ERROR "${file}: no picture or no step")
  endif()
  foreach(var IN LISTS out)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The screen's name in the walkthrough's pictures: STEP_WAIT_LED, wait-led.
function(quelt_screen_name name outvar)
  string(REGEX REPLACE "^(STEP|POPUP)_" "" screen ${name})
  string(TOLOWER ${screen} screen)
  string(REPLACE "_" "-" screen ${screen})
  set(${outvar} ${screen} PARENT_SCOPE)
endfunction()

# A C++ string literal of a key, or nullptr for none.
function(quelt_screens_literal value outvar)
  if(value STREQUAL "")
    set(${outvar} nullptr PARENT_SCOPE)
  else()
    set(${outvar} "\"${value}\"" PARENT_SCOPE)
  endif()
endfunction()

# quelt_write_image_ids(<Screens.txt> <out.h>)
# resources/ImageIds.h: the ids (IMG_...), the kinds' sizes and
# ARR_PICTURES, for the resources layer and everything above it, the tests
# and the artwork generator.
function(quelt_write_image_ids file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  quelt_read_screens(${file})
  set(text "// Generated by cmake/Screens.cmake from resources/Screens.txt: do not edit.
#pragma once
// Image ids. 1 to 99 are relative to the language block (MapImageId adds
// m_wLangBase); 100 and above are absolute resource ids; 0 is no image.

")
  foreach(id IN LISTS screen_pictures)
    string(APPEND text "inline constexpr unsigned ${pic_${id}_name} = ${id};  // ${pic_${id}_kind}\n")
  endforeach()
  string(APPEND text "
// Authoring sizes of the image kinds, in pixels. Windows scale every image
// into its rectangle, so these are not a drawing contract.
")
  foreach(size IN LISTS screen_sizes)
    string(TOUPPER ${size} upper)
    string(APPEND text "inline constexpr int CX_${upper}_IMAGE = ${size_${size}_cx};\n")
    string(APPEND text "inline constexpr int CY_${upper}_IMAGE = ${size_${size}_cy};\n")
  endforeach()
  set(kinds "")
  foreach(kind IN LISTS QUELT_PICTURE_KINDS)
    string(REPLACE "-" ";" words ${kind})
    set(camel "")
    foreach(word IN LISTS words)
      string(SUBSTRING ${word} 0 1 first)
      string(SUBSTRING ${word} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND camel "${first}${rest}")
    endforeach()
    set(camel_${kind} ${camel})
    list(APPEND kinds ${camel})
  endforeach()
  list(JOIN kinds ", " kinds)
  string(APPEND text "
enum class EPictureKind { ${kinds} };

// A picture of every language block and the keys of the texts it carries
// (resources/TextTable.h), null for none.
struct PICTURE_INFO {
    unsigned nId;
    const char* pszName;  // IMG_...
    EPictureKind eKind;
    int cx, cy;               // authoring size; 0 x 0 for one of its own size
    const char* pszHead;      // heading, or a button's label
    const char* pszBody;      // body
    bool bSupportAddress;     // the support address after the body
    const char* pszCaption;   // a caption of the drawing that tells what the body does not
    int nStripStep;           // the step the strip of dots shows, 0 for none
};

inline constexpr PICTURE_INFO ARR_PICTURES[] = {
")
  foreach(id IN LISTS screen_pictures)
    set(size "${pic_${id}_size}")
    if(size STREQUAL "")
      set(cx 0)
      set(cy 0)
    else()
      string(TOUPPER ${size} upper)
      set(cx CX_${upper}_IMAGE)
      set(cy CY_${upper}_IMAGE)
    endif()
    quelt_screens_literal("${pic_${id}_head}" head)
    quelt_screens_literal("${pic_${id}_body}" body)
    quelt_screens_literal("${pic_${id}_caption}" caption)
    if(pic_${id}_address)
      set(address true)
    else()
      set(address false)
    endif()
    string(APPEND text "    {${pic_${id}_name}, \"${pic_${id}_name}\", EPictureKind::${camel_${pic_${id}_kind}}, ${cx}, ${cy}, ${head}, ${body}, ${address}, ${caption}, ${pic_${id}_strip}},\n")
  endforeach()
  string(APPEND text "};

// The dots of the strip on the step screens.
inline constexpr int STRIP_STEP_COUNT = ${screen_strip_steps};

// The picture of an id, or null.
constexpr const PICTURE_INFO* FindPicture(unsigned nId) noexcept
{
    for (const PICTURE_INFO& pic : ARR_PICTURES)
        if (pic.nId == nId)
            return &pic;
    return nullptr;
}
")
  # Rewritten only when it changes.
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()

# quelt_write_wizard_screens(<Screens.txt> <out.h>)
# ui/WizardScreens.h: the steps (STEP_...), the step table g_StepTable, the
# pop-ups (POPUP_...) and the screens' names, for the wizard (ui) and the
# layers above it.
function(quelt_write_wizard_screens file out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  quelt_read_screens(${file})
  set(text "// Generated by cmake/Screens.cmake from resources/Screens.txt: do not edit.
#pragma once
// The wizard's screens: its steps, the step table and the pop-ups the
// handlers open.

#include \"resources/ImageIds.h\"
#include \"resources/ResourceIds.h\"
#include \"ui/MainDlg.h\"
#include \"ui/PopupDlg.h\"

")
  set(n 0)
  set(rows "")
  set(names "")
  foreach(name IN LISTS screen_steps)
    math(EXPR n "${n} + 1")
    string(APPEND text "inline constexpr int ${name} = ${n};\n")
    string(REPLACE "-" "0" cells "${step_${name}_row}")
    list(GET cells 0 back)
    list(GET cells 1 overlay)
    list(GET cells 2 face)
    list(GET cells 3 face2)
    list(GET step_${name}_row 4 handler)
    string(APPEND rows "    {${back}, ${overlay}, ${face}, ${face2}, &CMainDlg::${handler}},\n")
    quelt_screen_name(${name} screen)
    string(APPEND names "\"${screen}\", ")
  endforeach()
  string(REGEX REPLACE ", $" "" names "${names}")
  string(APPEND text "inline constexpr int STEP_COUNT = ${n};

// Indexed by step - 1.
inline constexpr STEP_INFO g_StepTable[STEP_COUNT] = {
${rows}};

")
  set(screens "")
  foreach(name IN LISTS screen_popups)
    string(REPLACE "-" "0" cells "${popup_${name}_row}")
    list(GET cells 0 template)
    list(GET cells 1 back)
    list(GET cells 2 frame)
    list(GET cells 3 face)
    string(APPEND text "inline constexpr POPUP_INFO ${name} = {${template}, ${back}, {${frame}, 0, 0, 0}, ${face}};\n")
    quelt_screen_name(${name} screen)
    string(APPEND screens "    {&${name}, \"${screen}\"},\n")
  endforeach()
  string(APPEND text "
// The screens' names, as the walkthrough's pictures are named.
inline constexpr const char* ARR_STEP_NAMES[STEP_COUNT] = {${names}};
struct POPUP_SCREEN {
    const POPUP_INFO* pInfo;
    const char* pszName;
};
inline constexpr POPUP_SCREEN ARR_POPUP_SCREENS[] = {
${screens}};
")
  # Rewritten only when it changes.
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()
