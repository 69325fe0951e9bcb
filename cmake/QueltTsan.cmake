# ThreadSanitizer builds (preset linux-tsan): every target of ours is
# instrumented. Qt and the other system libraries are not, so reports that
# lie wholly inside Qt's own threads are suppressed for the window tests by
# tests/tsan-qt.supp (scripts/run-tests), which names only Qt's libraries.
option(QUELT_TSAN "Build with ThreadSanitizer" OFF)
if(QUELT_TSAN)
  if(QUELT_SANITIZE)
    message(FATAL_ERROR "QUELT_TSAN and QUELT_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
