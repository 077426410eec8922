# Generates a comma-decimal locale for the locale test into DIR. Never fails:
# without localedef or its sources the test skips itself.
find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF)
  message(STATUS "localedef not found: the locale test will skip")
  return()
endif()
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${LOCALEDEF} -i de_DE -f UTF-8 ${DIR}/de_DE.UTF-8
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
message(STATUS "localedef de_DE.UTF-8: ${result}")
