# quelt_data_lines(<file> <out_var>)
# The lines of one of the source's data lists (resources/Languages.txt,
# device/MachineProfile.txt): each stripped, blank lines and "#" comments
# left out.
function(quelt_data_lines file out_var)
  file(STRINGS ${file} lines)
  set(kept)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out_var} "${kept}" PARENT_SCOPE)
endfunction()
