# The plug-in exports exactly its entry point (VSTPluginMain, or ENTRY for
# another format). What it needs is read from the installed libraries
# (tests/portable). Run with -DLIBRARY=, -DNM= and optionally -DENTRY=.
if(NOT ENTRY)
  set(ENTRY VSTPluginMain)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  list(APPEND exported ${name})
endforeach()
if(NOT exported STREQUAL ENTRY)
  message(FATAL_ERROR "exported symbols: ${exported}")
endif()

message(STATUS "exports: ${exported}")
