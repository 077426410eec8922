#include "shell/midi_event.h"
#include "shell/plugin.h"

namespace mpc {

uint8_t midiMessageLength(uint8_t status) {
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change, channel pressure: 2
  switch (status) {
    case 0xF2:  // song position
      return 3;
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 2;
    default:
      return 1;
  }
}

void Plugin::queueMidiEvents(const VstEvents* events) {
  if (events == nullptr || events->numEvents < 1) return;
  // The host's list holds numEvents pointers, while the record declares two,
  // as the published layout does: index the list from its first entry, not
  // through the declared array, whose bound ends at two.
  VstEvent* const* list = eventList(events);
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = list[i];
    if (event == nullptr || event->type != kVstMidiType) continue;
    if (numMidiEvents >= kMaxMidiEvents) return;  // the rest of this call is dropped
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    MidiEvent& queued = midiEvents[static_cast<size_t>(numMidiEvents++)];
    queued.offset = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
    for (int b = 0; b < 3; ++b) queued.data[b] = static_cast<uint8_t>(midi->midiData[b]);
    queued.length = midiMessageLength(queued.data[0]);
  }
}

}  // namespace mpc
