# Warnings are errors in our own code only; third-party code keeps its flags.
add_library(quelt_warnings INTERFACE)
target_compile_options(quelt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

if(QUELT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Reproducible builds: the same commit gives the same bytes in any folder.
# No source or build folder in the objects (debug information, __FILE__);
# the sources' order is fixed (CMake sorts its globs), resource compilers
# take their times from SOURCE_DATE_EPOCH (scripts/make-packages sets it
# from the commit), and a PE file carries no time stamp (below).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
# Qt resources without the files' times (rcc's first format): the same
# bytes whatever time a checkout gave the files, and whatever build folder
# made them before.
set(QUELT_RCC_OPTIONS --format-version 1)

if(WIN32)
  # Self-contained programs: no MinGW runtime DLLs beside the .exe.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Hardening that mingw-w64 gives: address space layout randomisation
  # (high-entropy on x86_64), data execution prevention, stack canaries
  # and checked string and memory functions (both from GCC's libssp,
  # linked statically like the rest of the runtime). No time stamp in the
  # PE header. Control-flow guard and SafeSEH tables are beyond GNU ld.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong -Wl,--no-insert-timestamp -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    add_link_options(-Wl,--high-entropy-va)
  endif()
  if(NOT QUELT_SANITIZE)
    # The checks need the optimiser's object sizes: Release builds.
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QueltTsan.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QueltFuzz.cmake)
