# libFuzzer builds (preset fuzz, Debian's clang): every target is built
# with coverage for the fuzzer and with AddressSanitizer and UBSan; the
# fuzz targets in fuzz/ link the fuzzer's main.
option(QUELT_FUZZ "Build the libFuzzer targets in fuzz/" OFF)
if(QUELT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUELT_FUZZ needs clang (libFuzzer); use the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
