// A tiny VST 2 plug-in that is not ours, for testing quillet as a host of any
// plug-in: two channels, y[n] = g (x[n] + x[n-1]) / 2 with g = 2 x the one
// parameter "Gain". It has no programs, reads no parameter texts
// (effString2Parameter answers 0) and keeps one sample of history per
// channel, so its response is known exactly: |H(f)| = g |cos(pi f / rate)|.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/vst2.h"

namespace {

struct Fixture {
  float gain = 0.5f;  // normalised
  float history[2] = {0.0f, 0.0f};
  int resumes = 0;
};

Fixture* fixtureOf(AEffect* e) { return static_cast<Fixture*>(e->object); }

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  Fixture* f = fixtureOf(e);
  switch (opcode) {
    case effClose:
      delete f;
      std::free(e);
      return 0;
    case effGetParamName:
      if (index == 0 && ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Gain");
      return 0;
    case effGetParamLabel:
      if (index == 0 && ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "x");
      return 0;
    case effGetParamDisplay:
      if (index == 0 && ptr != nullptr) std::snprintf(static_cast<char*>(ptr), 8, "%.2f", 2.0 * f->gain);
      return 0;
    case effMainsChanged:
      if (value != 0) {
        f->history[0] = f->history[1] = 0.0f;
        ++f->resumes;
      }
      return 0;
    case effGetEffectName:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Fixture Average");
      return 1;
    case effGetVendorString:
      if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Test Bench");
      return 1;
    case effGetVstVersion:
      return 2400;
    default:
      return 0;
  }
}

void setParameter(AEffect* e, int32_t index, float value) {
  if (index == 0) fixtureOf(e)->gain = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

float getParameter(AEffect* e, int32_t index) { return index == 0 ? fixtureOf(e)->gain : 0.0f; }

void processReplacing(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  Fixture* f = fixtureOf(e);
  const float g = 2.0f * f->gain;
  for (int c = 0; c < 2; ++c) {
    float previous = f->history[c];
    for (int32_t i = 0; i < frames; ++i) {
      const float x = inputs[c][i];
      outputs[c][i] = g * ((x + previous) * 0.5f);
      previous = x;
    }
    f->history[c] = previous;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* e = static_cast<AEffect*>(std::calloc(1, sizeof(AEffect)));
  e->magic = kEffectMagic;
  e->dispatcher = &dispatch;
  e->setParameter = &setParameter;
  e->getParameter = &getParameter;
  e->processReplacing = &processReplacing;
  e->numParams = 1;
  e->numInputs = 2;
  e->numOutputs = 2;
  e->flags = effFlagsCanReplacing;
  e->uniqueID = 0x46697841;  // 'FixA'
  e->version = 1;
  e->object = new Fixture;
  return e;
}
