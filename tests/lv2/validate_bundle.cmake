# lv2_validate (Debian's lv2-dev, with sord_validate from sordi) over the
# bundle's Turtle files against the LV2 vocabularies Debian installs: no error
# and no warning. It answers 0 whatever it finds, so its report is read.
file(GLOB ttl ${BUNDLE}/*.ttl)
list(LENGTH ttl count)
if(count LESS 3)
  message(FATAL_ERROR "the bundle ${BUNDLE} holds ${count} Turtle files, expected manifest, plug-in and presets")
endif()
execute_process(COMMAND ${VALIDATE} ${ttl} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)(error|warning)" OR NOT out MATCHES "Found 0 errors")
  message(FATAL_ERROR "lv2_validate does not pass the bundle")
endif()
