# Hardening of every binary, as Debian builds its own packages: the GOT made
# read-only after loading (relro, now), the C library's checked versions of
# its string and memory functions (_FORTIFY_SOURCE, which needs optimisation),
# and 64-bit file offsets on armhf, so that quillet reads and writes audio
# files larger than 2 GB. None of these changes arithmetic: the plug-in's
# output bits are the same with and without them. Sanitizer and fuzzer
# builds bring their own checks and go without.
if(QUILLET_SANITIZE OR QUILLET_FUZZ)
  return()
endif()
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2> _FILE_OFFSET_BITS=64)
add_link_options(-Wl,-z,relro,-z,now)
