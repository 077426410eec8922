# One render that every build must produce bit for bit: quillet makes its
# demonstration signal (plain arithmetic, the same on every build) and renders
# it with automation that crosses switch positions and moves every gain,
# in blocks of 300 frames. The compare step (compare_same_bits.cmake, run by
# scripts/test.sh after all three builds) checks the three files.
# NAME (default same-bits) names the files; COMPARE_WITH, when given, is a
# render the output must equal byte for byte.
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(NOT NAME)
  set(NAME same-bits)
endif()
set(input ${OUTPUT_DIR}/${NAME}-input.wav)
set(output ${OUTPUT_DIR}/${NAME}.wav)
file(REMOVE ${output})
execute_process(COMMAND ${emulator} ${QUILLET} signal ${input} --seconds 3 --rate 48000 --force
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillet signal failed: ${err}")
endif()
execute_process(
  COMMAND ${emulator} ${QUILLET} render ${input} ${output} --block 300 --program "Snare Crack"
          --automate "HF Gain=0s:-10,3s:+10"
          --automate "HF Freq=0s:15 kHz,0.7s:6.8 kHz,1.4s:3.3 kHz,2.1s:Off,2.6s:10 kHz"
          --automate "HF Shape=0s:Shelf,1.6s:Bell"
          --automate "HM Freq=0s:1.5 kHz,0.5s:3.9 kHz,1.5s:8.2 kHz"
          --automate "HM Gain=0s:-10,1s:+10,2s:-3"
          --automate "HM Hi Q=0s:Off,1s:On"
          --automate "LM Freq=0s:220 Hz,1.1s:820 Hz,2.2s:1.2 kHz"
          --automate "LM Gain=0s:+10,1.5s:-10,3s:+4"
          --automate "LM Hi Q=0s:On,2s:Off"
          --automate "LF Freq=0s:33 Hz,1s:330 Hz,2s:100 Hz"
          --automate "LF Gain=0s:+10,3s:-10"
          --automate "LF Shape=0s:Shelf,1.3s:Peak"
          --automate "HP Filter=0s:Off,1.2s:82 Hz,2.4s:270 Hz"
          --automate "LP Filter=0s:Off,1.8s:8.2 kHz"
          --automate "Output=0s:0,3s:-6"
          --automate "Phase=0s:Off,2.3s:On"
          --automate "EQ In=0s:On,2.8s:Off"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillet render failed: ${out}${err}")
endif()
file(SHA256 ${input} input_digest)
file(SHA256 ${output} output_digest)
message("${input}: sha256 ${input_digest}\n${output}: sha256 ${output_digest}")
if(COMPARE_WITH)
  file(SHA256 ${COMPARE_WITH} expected_digest)
  if(NOT output_digest STREQUAL expected_digest)
    message(FATAL_ERROR "${output} differs from ${COMPARE_WITH} (sha256 ${expected_digest})")
  endif()
  message("same bits as ${COMPARE_WITH}")
endif()
