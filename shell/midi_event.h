// One queued MIDI input event, as the plug-in hands it to its model.
#pragma once

#include <cstdint>

namespace mpc {

struct MidiEvent {
  int32_t offset = 0;     // frame within the block, never negative
  uint8_t data[3] = {};   // status byte, first and second data byte
  uint8_t length = 0;     // bytes of data the message uses: 1, 2 or 3
};
static_assert(sizeof(MidiEvent) == 8, "MidiEvent is packed into 8 bytes");

// Capacity of the queue between effProcessEvents and the next audio block.
constexpr int32_t kMaxMidiEvents = 1024;

// How many of the three bytes a message with this status byte uses.
uint8_t midiMessageLength(uint8_t status);

}  // namespace mpc
