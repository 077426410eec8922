// Hosts lay out their buffers in several ways: separate, in place, one buffer
// for every channel (a mono source processed in place), crossed in place, or
// one scratch buffer for both outputs. Whatever the layout, every output must
// carry bit for bit what separate buffers carry for the same audio, through a
// session with a program, a moved gain, Output at +6 dB, Power fades, sleep,
// and blocks longer than announced and longer than the dry rings.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

enum class Layout { Separate, InPlace, OneBuffer, Crossed, OneOutputBuffer };

struct LayoutCase {
  Layout layout;
  const char* what;
  bool monoInput;  // both input channels carry the same signal
};

const LayoutCase kLayouts[] = {
    {Layout::Separate, "separate buffers", false},
    {Layout::InPlace, "in place", false},
    {Layout::OneBuffer, "one buffer for both inputs and both outputs", true},
    {Layout::Crossed, "crossed: output 0 is input 1, output 1 is input 0", false},
    {Layout::OneOutputBuffer, "separate inputs, one buffer for both outputs", false},
};

// What each output channel of a session carried, block after block.
struct Rendered {
  std::vector<float> channel[2];
};

class BufferLayoutTest : public ModelTest {
 protected:
  // Renders one block in `layout` and appends what each output channel got.
  void render(Layout layout, int32_t frames, bool silent, bool monoInput, Rendered& rendered) {
    const auto size = static_cast<size_t>(frames);
    std::vector<float> input[2] = {std::vector<float>(size, 0.0f), std::vector<float>(size, 0.0f)};
    if (!silent) {
      for (size_t i = 0; i < size; ++i) {
        input[0][i] = nextNoise();
        input[1][i] = monoInput ? input[0][i] : nextNoise();
      }
    }
    std::vector<float> spare[2] = {std::vector<float>(size, 0.0f), std::vector<float>(size, 0.0f)};
    float* inputs[2] = {input[0].data(), input[1].data()};
    float* outputs[2] = {spare[0].data(), spare[1].data()};
    switch (layout) {
      case Layout::Separate:
        break;
      case Layout::InPlace:
        outputs[0] = inputs[0];
        outputs[1] = inputs[1];
        break;
      case Layout::OneBuffer:
        inputs[1] = outputs[0] = outputs[1] = inputs[0];
        break;
      case Layout::Crossed:
        outputs[0] = inputs[1];
        outputs[1] = inputs[0];
        break;
      case Layout::OneOutputBuffer:
        outputs[1] = outputs[0];
        break;
    }
    host.processReplacing(inputs, outputs, frames);
    for (int c = 0; c < 2; ++c) rendered.channel[c].insert(rendered.channel[c].end(), outputs[c], outputs[c] + frames);
  }

  Rendered session(Layout layout, bool monoInput) {
    noiseState = 12345u;
    EXPECT_NE(host.open(), nullptr);
    switchOn(44100.0f, 512);
    Rendered rendered;
    const auto play = [&](int32_t frames, bool silent = false) { render(layout, frames, silent, monoInput, rendered); };
    host.dispatch(effSetProgram, 0, 3);
    host.setParameter(8, bandGain(6.0f));  // HM Gain
    host.setParameter(kOutput, outputGain(6.0f));
    for (int b = 0; b < 4; ++b) play(512);
    host.setParameter(kPower, 0.0f);  // a fade across blocks
    play(300);
    play(512);
    host.setParameter(kPower, 1.0f);  // a fade inside a block longer than announced
    play(5000);
    for (int b = 0; b < 40; ++b) play(512, true);  // quiet long enough to sleep
    play(512);                                     // woken by signal
    host.setParameter(kPower, 0.0f);               // a fade inside a block longer than the rings
    play(40000);
    host.setParameter(kPower, 1.0f);
    play(512);
    play(9000, true);
    play(700);
    return rendered;
  }

  float nextNoise() {
    noiseState = noiseState * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(noiseState >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
  }

  uint32_t noiseState = 0;
};

int mismatches(const std::vector<float>& got, const std::vector<float>& want) {
  if (got.size() != want.size()) return -1;
  int count = 0;
  for (size_t i = 0; i < got.size(); ++i) count += std::memcmp(&got[i], &want[i], sizeof(float)) != 0;
  return count;
}

TEST_F(BufferLayoutTest, EveryLayoutRendersAsSeparateBuffers) {
  const Rendered separate[2] = {session(Layout::Separate, false), session(Layout::Separate, true)};
  ASSERT_GT(peakOf(separate[0].channel[1]), 0.1f);
  for (const LayoutCase& c : kLayouts) {
    const Rendered got = session(c.layout, c.monoInput);
    const Rendered& want = separate[c.monoInput ? 1 : 0];
    if (c.layout == Layout::OneBuffer) {
      // One buffer holds both outputs of a mono source: each of them alone.
      EXPECT_EQ(mismatches(got.channel[0], want.channel[0]), 0) << c.what;
      EXPECT_EQ(mismatches(got.channel[0], want.channel[1]), 0) << c.what;
    } else if (c.layout == Layout::OneOutputBuffer) {
      // The last channel to name the buffer fills it, as if written in turn.
      EXPECT_EQ(mismatches(got.channel[0], want.channel[1]), 0) << c.what;
    } else {
      EXPECT_EQ(mismatches(got.channel[0], want.channel[0]), 0) << c.what << ", left";
      EXPECT_EQ(mismatches(got.channel[1], want.channel[1]), 0) << c.what << ", right";
    }
  }
}

}  // namespace
}  // namespace modeltest
