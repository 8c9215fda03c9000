# ASan + UBSan for the whole build when KES_SANITIZE is on; UBSan findings abort
# so a test cannot pass over undefined behaviour.
if(KES_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KES_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KES_FUZZ needs clang (libFuzzer)")
  endif()
  # Instrument everything for coverage; only fuzz executables link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
