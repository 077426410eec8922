/*
 * Brings a plug-in up and down and answers its callbacks. The constructor resolves an entry point
 * and creates the instance; start() then records rate and block size, which answer() returns when
 * the plug-in asks.
 */
#include "bench/vst_plugin.h"

namespace bench {

VstPlugin::VstPlugin(const std::string& path) : library_(path) {
  library_.keepLoaded();
  if (!library_.isOpen()) {
    error_ = library_.error();
    return;
  }
  vsthost::PluginEntry entry = library_.entry();
  // Older VST 2 libraries export their entry point as main.
  if (entry == nullptr) entry = library_.entryNamed("main");
  if (entry == nullptr) {
    error_ = library_.error();
    return;
  }
  if (open(entry) == nullptr || effect() == nullptr) error_ = "VSTPluginMain refused";
}

VstPlugin::~VstPlugin() {
  if (effect() != nullptr) suspend();
  // Closed here, while answer() still resolves to this class and library_ still exists; both end
  // after this body.
  close();
}

intptr_t VstPlugin::answer(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetSampleRate:
      // Drops any fraction: 22050.5 is answered as 22050.
      return static_cast<intptr_t>(sampleRate_);
    case audioMasterGetBlockSize:
      return blockSize_;
    case audioMasterGetCurrentProcessLevel:
      return kVstProcessLevelRealtime;
    case audioMasterGetVendorString:
      return vsthost::answerText(ptr, "Lantern Audio");
    case audioMasterGetProductString:
      return vsthost::answerText(ptr, "bench host");
    default:
      return 0;  // no time information, no automation feedback
  }
}

void VstPlugin::start(double sampleRate, int32_t blockSize) {
  // Stored before the first dispatch, so a callback during effOpen already gets the new values.
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  dispatch(effSetBlockSize, 0, blockSize);
  resume();
}

void VstPlugin::suspend() { dispatch(effMainsChanged, 0, 0); }
void VstPlugin::resume() { dispatch(effMainsChanged, 0, 1); }

int32_t VstPlugin::parameterCount() const { return effect()->numParams; }

int32_t VstPlugin::findParameter(const std::string& name) const {
  for (int32_t i = 0; i < parameterCount(); ++i) {
    // With duplicate names the lowest index wins.
    if (parameterName(i) == name) return i;
  }
  return -1;
}

void VstPlugin::selectProgram(int32_t index) { dispatch(effSetProgram, 0, index); }

}  // namespace bench
