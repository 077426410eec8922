# The build's own CMake functions: the target processor named once, and the
# recipe of a library that hosts load.

# Sets `family` to this build's target processor family (x86_64, aarch64, or
# arm for 32-bit ARM) and `debian` to Debian's name for the architecture
# (amd64, arm64, armhf; CPack would otherwise ask dpkg, which names the build
# machine's).
function(quillet_target_arch family debian)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(${family} x86_64 PARENT_SCOPE)
    set(${debian} amd64 PARENT_SCOPE)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(${family} aarch64 PARENT_SCOPE)
    set(${debian} arm64 PARENT_SCOPE)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(${family} arm PARENT_SCOPE)
    set(${debian} armhf PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no target known for processor ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endfunction()

# quillet_plugin_library(TARGET SOURCES ... LIBRARIES ... EXPORTS map
#                        OUTPUT_NAME name [DIRECTORY dir])
# A plug-in library as users install it: NAME.so (in DIR when given), exporting
# only the symbols the version script EXPORTS names, with the C++ runtime
# linked in so that no host's libstdc++ can clash with ours, and nothing left
# unresolved. Sanitizer builds take the runtimes from the test executables
# that load the library instead.
function(quillet_plugin_library target)
  cmake_parse_arguments(arg "" "EXPORTS;OUTPUT_NAME;DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} SHARED ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${arg_OUTPUT_NAME}"
    SUFFIX ".so"
    LINK_DEPENDS ${arg_EXPORTS})
  if(arg_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY})
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${arg_EXPORTS} -Wl,--as-needed)
  if(NOT QUILLET_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--no-undefined)
  endif()
  quillet_portable_library(${target})
endfunction()
