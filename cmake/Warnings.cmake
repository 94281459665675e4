# Warnings are errors everywhere; sanitizers come through the same interface target.
add_library(quillora_warnings INTERFACE)
target_compile_options(quillora_warnings INTERFACE -Wall -Wextra -Werror)
# GCC-only warnings silenced by name (-Wrestrict) are nothing clang needs to hear about.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(quillora_warnings INTERFACE -Wno-unknown-warning-option)
endif()
if(QUILLORA_SANITIZE)
  target_compile_options(quillora_warnings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quillora_warnings INTERFACE -fsanitize=address,undefined)
  # clang 14 cannot emit the function-type check's data for a coroutine that returns a value
  # ("Cannot represent a difference across sections"); the rest of UBSan stays on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(quillora_warnings INTERFACE -fno-sanitize=function)
  endif()
endif()
# Coverage for libFuzzer in every library; the fuzz targets link the fuzzer's own main.
if(QUILLORA_FUZZ)
  target_compile_options(quillora_warnings INTERFACE -fsanitize=fuzzer-no-link)
endif()
