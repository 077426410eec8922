# Disassembles a plug-in library (LIBRARY, with OBJDUMP and ARCH x86_64 or arm)
# and fails when a function outside the instruction-set code uses an
# instruction beyond the architecture's Debian baseline: such an instruction
# would kill the host with SIGILL on an older processor. Only the stage
# kernels and the fused twins, which run where the processor reports their
# instruction set, may use them: functions named so (Avx2, Avx512, Vfpv4,
# Vfpv3D32, Fused), and
# the file-local functions of the instruction-set kernels' objects
# (KERNEL_OBJECTS, separated by |). This catches a copy of an inline function
# compiled in an instruction-set file that the linker chose for everyone (a
# weak symbol there), and flags set for too wide a target.
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()
if(ARCH STREQUAL "x86_64")
  # VEX- and EVEX-encoded instructions (AVX, AVX2, FMA, AVX-512: their
  # mnemonics begin with v), AVX-512's mask register instructions, the 256-
  # and 512-bit registers, and SSE3 to SSE4.2 and the bit-manipulation sets.
  set(beyond "\t(v[a-z0-9]+|ptest|pmaxud|pminud|pmaxsd|pminsd|pmulld|round[sp][sd]|p?blendv?[a-z]*|pextr[dq]|pinsr[dq]|pshufb|palignr|hadd[sp][sd]|lddqu|movddup|movs[lh]dup|popcnt|lzcnt|tzcnt|andn|bzhi|shlx|shrx|sarx|pdep|pext|movbe|crc32|pcmpeqq|pcmpgtq|pmovzx[a-z]+|pmovsx[a-z]+|packusdw|dpp[sd]|insertps|extractps|k(mov|and|andn|or|xor|xnor|not|test|ortest|shiftl|shiftr|add|unpck)[bwdq]+)[ \t\n]|%[yz]mm")
  set(allowed "Avx2|Avx512|Fused")
elseif(ARCH STREQUAL "arm")
  # VFPv4's fused multiply-adds and half-precision conversions, the upper
  # sixteen double registers (VFPv3-D16 has d0 to d15) and NEON.
  set(beyond "\t(vfma|vfms|vfnma|vfnms|vcvt[bt])[a-z0-9.]*[ \t]|[ \t,{]d(1[6-9]|2[0-9]|3[01])[,} \n]|[ \t,{]q[0-9]+[,} \n]|\t[a-z0-9]+\\.[iu](8|16|32|64)[ \t]")
  set(allowed "Vfpv4|Vfpv3D32|Fused")
else()
  message(FATAL_ERROR "no baseline known for ${ARCH}")
endif()
# The kernels' own helpers: the local functions of their objects.
set(kernel_locals "")
string(REPLACE "|" ";" kernel_objects "${KERNEL_OBJECTS}")
foreach(object ${kernel_objects})
  execute_process(COMMAND ${OBJDUMP} -t ${object} OUTPUT_VARIABLE table)
  string(REGEX MATCHALL "\n[0-9a-f]+ l     F [^\n]*" locals "${table}")
  foreach(entry ${locals})
    string(REGEX REPLACE ".*[ \t]" "" local "${entry}")
    list(APPEND kernel_locals "${local}")
  endforeach()
endforeach()
# One function per entry: the listing split at its labels.
string(REPLACE ";" "\\;" listing "${listing}")
string(REGEX REPLACE "\n([0-9a-f]+ <)" "\n;\\1" listing "${listing}")
set(offenders "")
set(functions 0)
foreach(function IN LISTS listing)
  if(NOT function MATCHES "^[0-9a-f]+ <([^>]*)>:")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR functions "${functions} + 1")
  if(function MATCHES "${beyond}" AND NOT name MATCHES "${allowed}" AND NOT name IN_LIST kernel_locals)
    string(REGEX MATCH "\t[^\n]*(${beyond})" line "${function}")
    list(APPEND offenders "${name}: ${line}")
  endif()
endforeach()
if(functions LESS 50)
  message(FATAL_ERROR "found only ${functions} functions in ${LIBRARY}: is it stripped?")
endif()
if(offenders)
  string(REPLACE ";" "\n  " offenders "${offenders}")
  message(FATAL_ERROR "functions beyond the baseline outside the instruction-set code:\n  ${offenders}")
endif()
message("${functions} functions, none beyond the baseline outside the instruction-set code")
