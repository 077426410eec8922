# The libraries users install load on every system with glibc 2.31 or newer
# (Debian 11, Ubuntu 20.04, Raspberry Pi OS bullseye and later), not only on
# the one that builds them. A library asks for the symbol versions of the C
# library its code and its static C++ runtime were compiled against, so the
# plug-in libraries and every static library they link are compiled by this
# build's own GCC against a Debian 11 sysroot (scripts/bullseye.sh): glibc
# 2.31's headers and libraries, and GCC 10's C++ headers, libstdc++.a and
# libgcc. The compiler is the same, so the code and its output bits are too.
# quillet, the tests and the benchmarks build against the build machine's
# system and link the same static libraries, which the newer runtime accepts.
#
# Sanitizer and fuzzer builds are not shipped and link the sanitizers'
# runtimes: they build everything against the build machine's system.

# Marks `target` (a plug-in library) as one users install.
function(quillet_portable_library target)
  if(QUILLET_SANITIZE OR QUILLET_FUZZ)
    return()
  endif()
  # At the end of the configuration, when every library it links is known
  # (a deferred call reads its arguments when it runs: the name goes in now).
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL quillet_portable_apply [[${target}]])")
endfunction()

# The sysroot's path, from the script at every configuration: it answers at
# once when the sysroot for its package versions is in the cache, and makes
# it otherwise (after the versions change, or the cache was cleared).
function(quillet_portable_sysroot out)
  get_property(sysroot GLOBAL PROPERTY quillet_portable_sysroot)
  if(NOT sysroot)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/bullseye.sh sysroot ${CMAKE_LIBRARY_ARCHITECTURE}
                    OUTPUT_VARIABLE sysroot OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "No Debian 11 sysroot for ${CMAKE_LIBRARY_ARCHITECTURE} (scripts/bullseye.sh)")
    endif()
    message(STATUS "Plug-in libraries built against ${sysroot}")
    set_property(GLOBAL PROPERTY quillet_portable_sysroot ${sysroot})
  endif()
  set(${out} ${sysroot} PARENT_SCOPE)
endfunction()

function(quillet_portable_apply target)
  quillet_portable_sysroot(root)
  set(triplet ${CMAKE_LIBRARY_ARCHITECTURE})
  set(gcc_dir ${root}/usr/lib/gcc/${triplet}/10)
  # GCC 10's C++ headers in place of this compiler's own.
  set(compile_options --sysroot=${root} -nostdinc++
      "SHELL:-isystem ${root}/usr/include/c++/10" "SHELL:-isystem ${root}/usr/include/${triplet}/c++/10")
  # The sysroot's folders ahead of the ones the driver adds for its own
  # target (which hold the build machine's libc.so, libstdc++.a and libgcc),
  # and its crti.o and crtn.o ahead of the build machine's.
  set(link_options --sysroot=${root} -L${gcc_dir} -L${root}/usr/lib/${triplet} -L${root}/lib/${triplet}
      -B${root}/usr/lib/${triplet}/)
  target_link_options(${target} PRIVATE ${link_options})

  # The target and every static library of this tree it links (once each:
  # the plug-in libraries share them).
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_property(done GLOBAL PROPERTY quillet_portable_done)
    if(current IN_LIST done)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY quillet_portable_done ${current})
    target_compile_options(${current} PRIVATE ${compile_options})
    get_target_property(links ${current} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(type ${link} TYPE)
        get_target_property(imported ${link} IMPORTED)
        if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" AND NOT imported)
          list(APPEND pending ${link})
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
