// Typed parameter values (effString2Parameter) with any text. The first byte
// picks the parameter (-1 to 22, so that both ends of the range are tried);
// the rest is the text. What is typed must land where the display then says:
// a label shows itself, a number shows within its rounding, a refused text
// changes nothing, and typing back what the display shows changes nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_host.h"

using fuzzhost::AudioBlock;
using fuzzhost::ByteReader;
using fuzzhost::Instance;

namespace {

// Plain ranges of the parameters with number texts, as the display shows them.
struct Range {
  float low;
  float high;
};
Range continuousRange(int32_t index) {
  switch (index) {
    case 0:
      return {-12.0f, 12.0f};
    case 16:
    case 17:
      return {0.0f, 100.0f};
    case 19:
      return {-40.0f, 6.0f};
    default:  // the four band gains
      return {-10.0f, 10.0f};
  }
}

// Types `text` into parameter `index` from a heap copy with nothing after its NUL.
intptr_t type(Instance& plugin, int32_t index, const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  const intptr_t accepted = plugin.dispatch(effString2Parameter, index, 0, copy);
  std::free(copy);
  return accepted;
}

std::string display(Instance& plugin, int32_t index) {
  char text[32] = {};
  plugin.dispatch(effGetParamDisplay, index, 0, text);
  FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr, "display of %d has no end", index);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int32_t index = static_cast<int32_t>(in.byte() % 24) - 1;
  const uint8_t options = in.byte();
  const std::vector<uint8_t> bytes = in.rest();
  // The text ends at its first NUL, as a C string does.
  std::string text(bytes.begin(), bytes.end());
  text.resize(std::strlen(text.c_str()));

  Instance plugin;
  if ((options & 1) != 0) plugin.dispatch(effSetProgram, 0, options >> 1 & 7);
  const std::vector<float> before = plugin.cells();
  const intptr_t accepted = type(plugin, index, text);
  plugin.checkCells("effString2Parameter");

  const bool valid = index >= 0 && index < plugin.numParams();
  FUZZ_CHECK(valid || accepted == 0, "text for parameter %d accepted", index);
  if (!accepted) {
    const std::vector<float> after = plugin.cells();
    for (size_t i = 0; i < after.size(); ++i) {
      FUZZ_CHECK(fuzzhost::bitsOf(after[i]) == fuzzhost::bitsOf(before[i]),
                 "refused text changed parameter %zu", i);
    }
  }

  if (valid && accepted) {
    VstParameterProperties properties{};
    plugin.dispatch(effGetParameterProperties, index, 0, &properties);
    const std::string shown = display(plugin, index);
    if ((properties.flags & kVstParameterUsesFloatStep) != 0) {
      FUZZ_CHECK(shown == text, "label \"%s\" of parameter %d shows as \"%s\"", text.c_str(), index,
                 shown.c_str());
    } else if ((properties.flags & kVstParameterIsSwitch) != 0) {
      const float number = static_cast<float>(std::strtod(text.c_str(), nullptr));
      FUZZ_CHECK(shown == (number >= 0.5f ? "On" : "Off"), "switch %d typed \"%s\" shows \"%s\"", index,
                 text.c_str(), shown.c_str());
    } else {
      const float number = static_cast<float>(std::strtod(text.c_str(), nullptr));
      const Range range = continuousRange(index);
      const float expected = number < range.low ? range.low : number > range.high ? range.high : number;
      const double seen = std::strtod(shown.c_str(), nullptr);
      FUZZ_CHECK(std::fabs(seen - expected) <= 0.0501, "parameter %d typed \"%s\" shows \"%s\"", index,
                 text.c_str(), shown.c_str());
      // The number the display shows, typed back, shows again as it was. (The
      // band gains' second number, the hardware's gain, follows the knob's
      // unrounded value, so it may move when the rounded one is typed; and a
      // "-0.0" typed back is 0 and may show as "+0.0".)
      FUZZ_CHECK(type(plugin, index, shown) == 1, "display \"%s\" of %d refused as a text", shown.c_str(),
                 index);
      const std::string again = display(plugin, index);
      FUZZ_CHECK(std::strtod(again.c_str(), nullptr) == seen, "parameter %d: typing \"%s\" back shows \"%s\"",
                 index, shown.c_str(), again.c_str());
    }
  }

  if ((options & 0x80) != 0) {
    AudioBlock block(256);
    for (int32_t i = 0; i < block.frames; ++i) {
      block.input[0][static_cast<size_t>(i)] = std::sin(0.05f * static_cast<float>(i));
      block.input[1][static_cast<size_t>(i)] = std::sin(0.031f * static_cast<float>(i));
    }
    plugin.effect()->processReplacing(plugin.effect(), block.inputs, block.outputs, block.frames);
    block.checkOutputsFinite("a block after effString2Parameter");
    plugin.checkCells("a block after effString2Parameter");
  }
  return 0;
}
