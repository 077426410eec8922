// Display texts as the host reads them with effGetParamDisplay: switch and
// choice labels by the model's own buckets, band gains beside the hardware's
// actual gain, the VU reading, and the shell's generic text for the rest.
#include <utility>
#include <vector>

#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

class DisplayTest : public ModelTest {};

TEST_F(DisplayTest, TextsForSettings) {
  struct Case {
    std::vector<std::pair<int32_t, float>> settings;  // normalised values
    int32_t shown;
    const char* text;
  };
  const Case cases[] = {
      // HF: "10 kHz" shelf (defaults), +3 dB: row 3 at x = 13.
      {{{5, bandGain(3.0f)}}, 5, "+3.0  +3.3 dB"},
      // HM at its default frequency, knob 0: the table's +0.18.
      {{{8, bandGain(0.0f)}}, 8, "+0.0  +0.2 dB"},
      // LF "100 Hz" shelf at +10: 18.01.
      {{{14, bandGain(10.0f)}}, 14, "+10.0  +18.0 dB"},
      // LM "820 Hz" with Hi Q, +2: row 16 at x = 12.
      {{{10, choice(8, 11)}, {12, 1.0f}, {11, bandGain(2.0f)}}, 11, "+2.0  +2.6 dB"},
      // HM "1.5 kHz" normal Q, +1.5: halfway between 1.01 and 1.95.
      {{{7, choice(1, 11)}, {8, bandGain(1.5f)}}, 8, "+1.5  +1.5 dB"},
      // Bell and Peak rows; the lowest and highest knob settings.
      {{{6, 1.0f}, {5, bandGain(-10.0f)}}, 5, "-10.0  -16.9 dB"},
      {{{15, 1.0f}, {14, bandGain(-9.0f)}}, 14, "-9.0  -13.2 dB"},
      {{{4, choice(1, 6)}, {5, bandGain(10.0f)}}, 5, "+10.0  +18.1 dB"},
      {{{7, choice(10, 11)}, {9, 1.0f}, {8, bandGain(10.0f)}}, 8, "+10.0  +18.9 dB"},
      // A band switched out has no actual gain.
      {{{4, 0.0f}, {5, bandGain(3.0f)}}, 5, "+3.0 (off)"},
      {{{7, 0.0f}, {8, bandGain(-4.5f)}}, 8, "-4.5 (off)"},
      {{{10, 0.0f}, {11, bandGain(0.0f)}}, 11, "+0.0 (off)"},
      {{{13, 0.0f}, {14, bandGain(7.0f)}}, 14, "+7.0 (off)"},
      // The VU reading; Output and the load meters use the generic text.
      {{{19, (-12.34f + 40.0f) / 46.0f}}, 19, "-12.3 VU"},
      {{{19, 1.0f}}, 19, "+6.0 VU"},
      {{{0, outputGain(-3.0f)}}, 0, "-3.0"},
      {{{16, 0.123f}}, 16, "12.3"},
      {{{17, 1.0f}}, 17, "100.0"},
      // Switches and choices read in buckets of equal width.
      {{}, 1, "On"},
      {{}, 18, "Off"},
      {{{20, 0.49f}}, 20, "Off"},
      {{{20, 0.5f}}, 20, "On"},
      {{{2, 0.15f}}, 2, "Off"},  // rounding would say "27 Hz"
      {{{2, 0.17f}}, 2, "27 Hz"},
      {{}, 3, "Off"},
      {{}, 4, "10 kHz"},
      {{{3, 0.0f}}, 3, "3.9 kHz"},
      {{{7, 1.0f}}, 7, "8.2 kHz"},
      {{{15, 1.0f}}, 15, "Peak"},
      {{{6, 0.5f}}, 6, "Bell"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    for (const auto& [index, value] : c.settings) host.setParameter(index, value);
    EXPECT_EQ(host.text(effGetParamDisplay, c.shown), c.text) << "parameter " << c.shown;
  }
}

}  // namespace
}  // namespace modeltest
