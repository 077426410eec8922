# Every shared library this build installs (whatever its format) needs nothing
# but the C and maths libraries and the dynamic loader, and no symbol version
# newer than glibc 2.31: it loads on Debian 11, Ubuntu 20.04 and later.
# Installs the build into a scratch folder to read exactly what users get.
# Run with -DBUILD=<build tree> -DWORK=<scratch folder> -DREADELF=<readelf>.
set(newest_allowed 2.31)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK} ${CMAKE_COMMAND} --install ${BUILD}
                OUTPUT_QUIET RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD} failed: ${error}")
endif()
file(GLOB_RECURSE libraries LIST_DIRECTORIES false ${WORK}/*.so)
if(NOT libraries)
  message(FATAL_ERROR "the build installs no shared library")
endif()

set(failures "")
foreach(library ${libraries})
  file(RELATIVE_PATH name ${WORK} ${library})
  execute_process(COMMAND ${READELF} -W --dynamic --version-info ${library}
                  OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${library}")
  endif()

  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  foreach(entry ${needed})
    string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" dependency "${entry}")
    if(NOT dependency MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
      list(APPEND failures "${name} needs ${dependency}")
    endif()
  endforeach()

  # The versions it needs (.gnu.version_r): "Name: GLIBC_2.17  Flags: ...".
  string(REGEX MATCHALL "Name: [A-Za-z0-9_.]+  Flags" versions "${dynamic}")
  set(newest 0)
  foreach(entry ${versions})
    string(REGEX REPLACE "Name: ([A-Za-z0-9_.]+)  Flags" "\\1" version "${entry}")
    if(version MATCHES "^GLIBC_([0-9.]+)$")
      if(CMAKE_MATCH_1 VERSION_GREATER newest_allowed)
        list(APPEND failures "${name} needs ${version}")
      endif()
      if(CMAKE_MATCH_1 VERSION_GREATER newest)
        set(newest ${CMAKE_MATCH_1})
      endif()
    else()
      list(APPEND failures "${name} needs ${version}")
    endif()
  endforeach()
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" needed "${needed}")
  message(STATUS "${name}: needs ${needed}, GLIBC_${newest} at most")
endforeach()
if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "not loadable with glibc ${newest_allowed}:\n  ${failures}")
endif()
