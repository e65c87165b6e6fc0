# Without contraction, single-precision steps round alike on every processor.
add_compile_options(-Wall -Wextra -Wshadow -ffp-contract=off -fno-math-errno)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  # Highway takes its AVX2 target only when AES and carry-less multiplication come with it.
  add_compile_options(-march=x86-64-v3 -maes -mpclmul)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
  add_compile_options(-march=armv7-a -mfpu=neon -Wno-psabi)
endif()

set(VELMORA_SANITIZERS "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")
if(VELMORA_SANITIZERS)
  add_compile_options(
    -fsanitize=${VELMORA_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELMORA_SANITIZERS})
endif()

add_link_options(LINKER:--as-needed)
