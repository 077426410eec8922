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

# What lv2lint (not in Debian's archive) checks beyond the vocabularies, read
# from the plug-in's description: the licence, the maintainer's name and
# mailbox, the options the instance reads, release version numbers, and whole
# numbers for the default and range of every lv2:integer port.
file(READ ${BUNDLE}/quillet-eq.ttl plugin)
foreach(required "doap:license <http://opensource.org/licenses/isc>" "foaf:name \"Lantern Audio\""
                 "foaf:mbox <mailto:" "opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength"
                 "lv2:minorVersion 2 ;")
  string(FIND "${plugin}" "${required}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the plug-in's description lacks: ${required}")
  endif()
endforeach()
string(REGEX MATCH "lv2:microVersion [0-9]+" micro "${plugin}")
string(REGEX REPLACE "[^0-9]" "" micro "${micro}")
if(micro STREQUAL "")
  message(FATAL_ERROR "the plug-in's description has no lv2:microVersion")
endif()
math(EXPR odd "${micro} % 2")
if(odd)
  message(FATAL_ERROR "lv2:microVersion ${micro} is odd, which LV2 reads as unstable")
endif()
# One list entry per port (Turtle's semicolons and brackets, which CMake's
# lists would take as their own, kept out of the way).
string(REPLACE ";" "," ports "${plugin}")
string(REPLACE "[" "(" ports "${ports}")
string(REPLACE "]" ")" ports "${ports}")
string(REPLACE "\n    ) , (\n" ";" ports "${ports}")
foreach(port IN LISTS ports)
  if(port MATCHES "lv2:integer" AND port MATCHES "lv2:(default|minimum|maximum) -?[0-9]*\\.")
    message(FATAL_ERROR "an lv2:integer port with a decimal default or range:\n${port}")
  endif()
endforeach()
