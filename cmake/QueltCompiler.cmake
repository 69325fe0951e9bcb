# Warnings are errors in our own code only; third-party code keeps its flags.
add_library(quelt_warnings INTERFACE)
target_compile_options(quelt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

if(QUELT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Self-contained programs: no MinGW runtime DLLs beside the .exe.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QueltTsan.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QueltFuzz.cmake)
