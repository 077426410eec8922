// quillet's parts in-process: the spectrum, settings and automation against real
// plug-ins (ours and a fixture that is not ours), block rendering, the
// response measurement and the audio files.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "tools/quillet/audio_file.h"
#include "tools/quillet/block_renderer.h"
#include "tools/quillet/command_line.h"
#include "tools/quillet/demo_signal.h"
#include "tools/quillet/fft.h"
#include "tools/quillet/plugin_host.h"
#include "tools/quillet/plugin_settings.h"
#include "tools/quillet/rate_support.h"
#include "tools/quillet/response_measure.h"
#include "tools/quillet/response_tables.h"

namespace quillet_cli {
namespace {

std::string testFile(const std::string& name) { return std::string(QUILLET_TEST_DIR) + "/" + name; }

// Istreambuf iterators take the raw bytes, whitespace included. A file that can't be opened gives
// an empty vector rather than an error, so callers assert that the write succeeded before
// comparing.
std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks magnitudeDb against a transform summed straight from the definition. The sum has no scale
// factor, so a 1/N inside magnitudeDb would show as an offset of about 36 dB at 64 samples.
TEST(QuilletFft, MatchesTheDirectTransform) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> signal(64);
  for (float& x : signal) x = value(random);
  const std::vector<double> db = magnitudeDb(signal);
  // A real signal of N samples has N/2 + 1 distinct bins, from DC to half the rate: 64 samples
  // give 33. The loop below takes its range from this size.
  ASSERT_EQ(db.size(), signal.size() / 2 + 1);
  const double pi = std::acos(-1.0);
  for (size_t k = 0; k < db.size(); ++k) {
    std::complex<double> expected;
    for (size_t n = 0; n < signal.size(); ++n) {
      expected += static_cast<double>(signal[n]) * std::polar(1.0, -2.0 * pi * static_cast<double>(k * n) / signal.size());
    }
    EXPECT_NEAR(db[k], 20.0 * std::log10(std::abs(expected)), 1e-9) << k;
  }
}

TEST(QuilletFft, ImpulseIsFlatAndASineFindsItsBin) {
  std::vector<float> impulse(1024, 0.0f);
  impulse[0] = 1.0f;
  for (double db : magnitudeDb(impulse)) EXPECT_NEAR(db, 0.0, 1e-9);
  std::vector<float> sine(1024);
  // Exactly 37 cycles fit in the 1024 samples, so the sine falls wholly in bin 37 with magnitude
  // N/2 = 512, about 54.2 dB. A window would leak into bin 36, so the 60 dB gap below also
  // requires that none is applied.
  for (size_t n = 0; n < sine.size(); ++n) sine[n] = static_cast<float>(std::sin(2.0 * std::acos(-1.0) * 37.0 * n / 1024.0));
  const std::vector<double> db = magnitudeDb(sine);
  EXPECT_NEAR(db[37], 20.0 * std::log10(512.0), 1e-3);
  EXPECT_LT(db[36], db[37] - 60.0);
}

TEST(QuilletCommandLine, SettingsAndAutomationTexts) {
  Setting setting;
  std::string error;
  // Spaces around the name and the value are dropped, while those inside "HF Freq" and "10 kHz"
  // stay. A text without "=" or with an empty name is refused.
  ASSERT_TRUE(parseSetting(" HF Freq = 10 kHz", setting, error));
  EXPECT_EQ(setting.parameter, "HF Freq");
  EXPECT_EQ(setting.value, "10 kHz");
  EXPECT_FALSE(parseSetting("HF Gain", setting, error));
  EXPECT_FALSE(parseSetting("=3", setting, error));

  Automation automation;
  // Times are converted to seconds whatever their unit, so 2500ms becomes 2.5. Values stay as the
  // typed text, plus sign included, because their meaning depends on the parameter they are later
  // resolved against.
  ASSERT_TRUE(parseAutomation("HF Gain=0s:-10,1.5s:+10,2500ms:0", automation, error)) << error;
  ASSERT_EQ(automation.points.size(), 3u);
  EXPECT_DOUBLE_EQ(automation.points[1].seconds, 1.5);
  EXPECT_DOUBLE_EQ(automation.points[2].seconds, 2.5);
  EXPECT_EQ(automation.points[1].value, "+10");
  // In turn: a point without a value, times that run backwards, a negative time, an unknown unit,
  // and no points at all.
  for (const char* bad : {"HF Gain=0s:-10,1s", "HF Gain=2s:1,1s:2", "HF Gain=-1s:3", "HF Gain=1h:3", "HF Gain"}) {
    EXPECT_FALSE(parseAutomation(bad, automation, error)) << bad;
  }
}

TEST(QuilletCommandLine, EachProgramOrCurveStartsAResponseCurve) {
  // The setting ahead of any --program makes a group of its own. "Flat" opens the second group and
  // LF Gain joins it, "Mine" opens the third and takes Telephone as its program, and Snare Crack
  // opens the fourth because that group already has a program. Both "--program X" and
  // "--program=X" are read.
  const char* argv[] = {"quillet", "response", "--set", "HF Gain=+2", "--program", "Flat", "--set", "LF Gain=3",
                        "--curve", "Mine", "--program", "Telephone", "--program=Snare Crack", "--block=64"};
  CommandLine line;
  // -1 means the line was accepted; the refused lines below give 2. The const_cast only satisfies
  // the argv type: these are string literals, so the parser must not write to them.
  ASSERT_EQ(parseCommandLine(static_cast<int>(std::size(argv)), const_cast<char**>(argv), line), -1);
  ASSERT_EQ(line.groups.size(), 4u);
  EXPECT_EQ(line.groups[0].label(), "HF Gain=+2");
  EXPECT_EQ(line.groups[1].label(), "Flat, LF Gain=3");
  EXPECT_EQ(line.groups[2].label(), "Mine");  // --program after its own --curve joins it
  EXPECT_EQ(line.groups[2].program, "Telephone");
  EXPECT_EQ(line.groups[3].program, "Snare Crack");
  EXPECT_EQ(line.blockSize, 64);

  const char* badBlock[] = {"quillet", "render", "a.wav", "b.wav", "--block", "0"};
  CommandLine other;
  EXPECT_EQ(parseCommandLine(6, const_cast<char**>(badBlock), other), 2);
  const char* badCommand[] = {"quillet", "play"};
  EXPECT_EQ(parseCommandLine(2, const_cast<char**>(badCommand), other), 2);
}

// GoogleTest builds a new fixture object for each test, so each one loads its own host and starts
// from the plug-in's initial values, untouched by the settings of other tests.
class QuilletOurPlugin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.load(QUILLET_PLUGIN_PATH)) << host.error(); }
  // Reads the value straight from the plug-in, so the checks don't rely on display texts. The
  // lookup's error is not examined here, so the name must be one the plug-in has.
  float normalised(const std::string& name) {
    std::string error;
    const int32_t index = findParameter(host, name, error);
    return host.effect()->getParameter(host.effect(), index);
  }
  PluginHost host;
};

TEST_F(QuilletOurPlugin, SettingsByNameTextAndProgram) {
  SettingsGroup group;
  group.program = "snare crack";  // letter case does not matter for names
  group.settings = {{"HF Freq", "15 kHz"}, {"output", "-6"}, {"LF Gain", "@0.75"}};
  std::string error;
  // The program has to be applied before the single settings, or it would overwrite them. HF Gain
  // is not among the settings and so keeps the program's +3, which is (3 + 10) / 20 = 0.65
  // normalised.
  ASSERT_TRUE(applySettings(host, group, error)) << error;
  EXPECT_EQ(host.dispatch(effGetProgram), 3);
  EXPECT_FLOAT_EQ(normalised("HF Freq"), 1.0f);
  EXPECT_FLOAT_EQ(normalised("Output"), 0.25f);
  EXPECT_FLOAT_EQ(normalised("LF Gain"), 0.75f);
  EXPECT_FLOAT_EQ(normalised("HF Gain"), 0.65f);  // the program's +3 stays

  EXPECT_TRUE(applySettings(host, SettingsGroup{"", "3", {}, {}}, error));  // a program by number

  // The plug-in reads switches as numbers only; quillet finds "Off" among the
  // texts the switch displays.
  ASSERT_TRUE(applySettings(host, SettingsGroup{"", "", {{"Power", "Off"}, {"Phase", "on"}}, {}}, error)) << error;
  EXPECT_FLOAT_EQ(normalised("Power"), 0.0f);
  EXPECT_FLOAT_EQ(normalised("Phase"), 1.0f);
}

TEST_F(QuilletOurPlugin, RefusalsNameWhatIsAccepted) {
  std::string error;
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "", {{"HF Gian", "3"}}, {}}, error));
  EXPECT_NE(error.find("HF Gain"), std::string::npos) << error;  // the list of names
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "", {{"HF Freq", "11 kHz"}}, {}}, error));
  EXPECT_NE(error.find("Off, 3.3 kHz, 4.7 kHz, 6.8 kHz, 10 kHz, 15 kHz"), std::string::npos) << error;
  // The list has six positions, so 10 kHz, the fifth, is 4/5 = 0.8. No setting has been accepted
  // so far in this test, so this is still the value the plug-in loaded with.
  EXPECT_FLOAT_EQ(normalised("HF Freq"), 0.8f);  // listing the choices left the value alone
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "", {{"HF Gain", "loud"}}, {}}, error));
  // "@" introduces a normalised value, which must lie within 0..1.
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "", {{"HF Gain", "@1.5"}}, {}}, error));
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "Bright", {}, {}}, error));
  EXPECT_NE(error.find("5 Telephone"), std::string::npos) << error;
  // Programs are numbered from 0 and Telephone is 5, the last, so 6 is out of range.
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "6", {}, {}}, error));
}

TEST_F(QuilletOurPlugin, AutomationInterpolatesNumbersAndStepsChoices) {
  std::string error;
  Automation gain{"HF Gain", {{0.0, "-10"}, {2.0, "+10"}}};
  ParameterAutomation gainAutomation;
  ASSERT_TRUE(gainAutomation.resolve(host, gain, error)) << error;
  EXPECT_EQ(gainAutomation.valueAt(0.0), "-10");
  // A quarter of the way from -10 to +10 is -10 + 20 * 0.25 = -5. Interpolated values are written
  // as new text without a plus sign, whereas a time past the last point returns that point's own
  // text, "+10".
  EXPECT_EQ(gainAutomation.valueAt(0.5), "-5");
  EXPECT_EQ(gainAutomation.valueAt(1.5), "5");
  EXPECT_EQ(gainAutomation.valueAt(7.0), "+10");
  gainAutomation.apply(host, 1.5);
  EXPECT_FLOAT_EQ(normalised("HF Gain"), 0.75f);

  // Choices have nothing in between, so each holds until the time of the next point and changes
  // exactly there. At 1.2 s the choice is 3.3 kHz, the second of six positions, which is 1/5 =
  // 0.2.
  Automation frequency{"HF Freq", {{0.0, "15 kHz"}, {1.0, "3.3 kHz"}, {2.0, "Off"}}};
  ParameterAutomation frequencyAutomation;
  ASSERT_TRUE(frequencyAutomation.resolve(host, frequency, error)) << error;
  EXPECT_EQ(frequencyAutomation.valueAt(0.99), "15 kHz");
  EXPECT_EQ(frequencyAutomation.valueAt(1.0), "3.3 kHz");
  frequencyAutomation.apply(host, 1.2);
  EXPECT_FLOAT_EQ(normalised("HF Freq"), 0.2f);

  Automation normalisedGain{"LF Gain", {{1.0, "@0"}, {3.0, "@1"}}};
  ParameterAutomation normalisedAutomation;
  ASSERT_TRUE(normalisedAutomation.resolve(host, normalisedGain, error));
  // Before the first point its value holds. At 2.5 s, three quarters of the way from 1 s to 3 s,
  // the result is interpolated and keeps its "@" form.
  EXPECT_EQ(normalisedAutomation.valueAt(0.0), "@0");
  EXPECT_EQ(normalisedAutomation.valueAt(2.5), "@0.75");

  Automation unknownValue{"HF Freq", {{0.0, "15 kHz"}, {1.0, "2 kHz"}}};
  ParameterAutomation refused;
  // A value the parameter doesn't offer is refused when the automation is resolved, before any
  // audio is rendered, and the error quotes it.
  EXPECT_FALSE(refused.resolve(host, unknownValue, error));
  EXPECT_NE(error.find("2 kHz"), std::string::npos);
}

TEST_F(QuilletOurPlugin, RateMessageOnlyWhereTheEngineHasNoTables) {
  EXPECT_EQ(unsupportedRateMessage(host, 44100.0), "");
  EXPECT_EQ(unsupportedRateMessage(host, 48000.0), "");
  EXPECT_NE(unsupportedRateMessage(host, 96000.0).find("96000 Hz"), std::string::npos);
  EXPECT_NE(unsupportedRateMessage(host, 22050.0), "");
}

TEST_F(QuilletOurPlugin, ResponseComesFromTheTablesAndMatchesTheMeasuredOne) {
  ResponseCurve measured;
  std::string error;
  ASSERT_TRUE(measureResponse(host, SettingsGroup{"", "Telephone", {{"Output", "-4"}}, {}}, 44100.0, 512, measured,
                              error)) << error;
  ResponseCurve curve = measured;
  useTablesResponse(host, 44100.0, curve);
  ASSERT_EQ(curve.db.size(), measured.db.size());
  // Without this check the comparison below would also pass if useTablesResponse had left the
  // measured curve in place.
  EXPECT_NE(curve.db, measured.db) << "the measured curve was kept";
  // At 44.1 kHz the bins are about 0.67 Hz apart, so this runs from about 20 Hz to 20 kHz. Points
  // at or below -60 dB are left out of the comparison.
  for (size_t bin = 30; bin < 30000; bin += 97) {
    if (measured.db[bin] > -60.0) EXPECT_NEAR(curve.db[bin], measured.db[bin], 0.1) << bin;
  }
}

TEST_F(QuilletOurPlugin, PowerOffRenderGivesTheInputBack) {
  std::string error;
  ASSERT_TRUE(applySettings(host, SettingsGroup{"", "Telephone", {{"Power", "0"}}, {}}, error)) << error;
  // The block size given to the plug-in here is the one the renderer gets too. Telephone is loaded
  // so that a Power switch without effect would change the samples, and the comparison is exact,
  // without tolerance.
  host.start(48000.0, 300);
  BlockRenderer renderer(host, 2, 300);
  const std::vector<float> input = makeDemoSignal(48000, 0.5);
  EXPECT_EQ(renderer.processAll(input), input);
  host.stop();
}

class QuilletFixturePlugin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.load(QUILLET_FIXTURE_PLUGIN_PATH)) << host.error(); }
  PluginHost host;
};

TEST_F(QuilletFixturePlugin, ValuesAsTextAreRefusedButNormalisedOnesWork) {
  std::string error;
  // The fixture answers 0 when asked to read a parameter text, so a plain "0.5" can't be set, and
  // the error points to the "@0..1" form instead.
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "", {{"Gain", "0.5"}}, {}}, error));
  EXPECT_NE(error.find("@0..1"), std::string::npos) << error;
  EXPECT_FALSE(applySettings(host, SettingsGroup{"", "Flat", {}, {}}, error));
  EXPECT_EQ(error, "the plug-in has no programs");
  ASSERT_TRUE(applySettings(host, SettingsGroup{"", "", {{"gain", "@0.25"}}, {}}, error));
  EXPECT_EQ(host.text(effGetParamDisplay, 0), "0.50");
  EXPECT_EQ(unsupportedRateMessage(host, 96000.0), "");  // nothing known about other plug-ins
}

TEST_F(QuilletFixturePlugin, MonoFileFeedsBothInputsAcrossBlocksWithAutomation) {
  std::string error;
  std::vector<ParameterAutomation> automation(1);
  ASSERT_TRUE(automation[0].resolve(host, Automation{"Gain", {{0.0, "@0.5"}, {0.001, "@0.25"}}}, error)) << error;
  host.start(8000.0, 3);
  // One channel in gives one channel out, although the plug-in runs with two. Ten frames in blocks
  // of 3 leave a last block of a single frame.
  BlockRenderer renderer(host, 1, 3);
  renderer.setAutomation(std::move(automation));
  std::vector<float> input(10);
  // With the ramp 1, 2, 3... the average of neighbours is n + 0.5. A block that lost the previous
  // block's last sample would break this at frames 3, 6 and 9: frame 3 needs (4 + 3) / 2 = 3.5.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i + 1);
  const std::vector<float> output = renderer.processAll(input);
  // Blocks start at frames 0, 3, 6 and 9 (0, 0.375, 0.75 and 1.125 ms): the
  // normalised value moves linearly from 0.5 to 0.25 until 1 ms, the gain is
  // twice that, constant within each block.
  const std::vector<float> expected = {0.5f,           1.5f,           2.5f,          0.8125f * 3.5f, 0.8125f * 4.5f,
                                       0.8125f * 5.5f, 0.625f * 6.5f, 0.625f * 7.5f, 0.625f * 8.5f,  0.5f * 9.5f};
  EXPECT_EQ(output, expected);
  // The position counts frames actually rendered, so the short last block adds 1, not 3.
  EXPECT_EQ(renderer.position(), 10);
}

TEST_F(QuilletFixturePlugin, ResponseIsTheKnownCosine) {
  ResponseCurve curve;
  std::string error;
  const double rate = 48000.0;
  ASSERT_TRUE(measureResponse(host, SettingsGroup{"", "", {{"Gain", "@0.5"}}, {}}, rate, 512, curve, error));
  ASSERT_EQ(curve.db.size(), static_cast<size_t>(kResponseLength / 2 + 1));
  const double pi = std::acos(-1.0);
  // "@0.5" makes the fixture's gain 1, leaving only the cosine. Bin 16384 is 12 kHz, where cos(pi
  // / 4) gives -3.01 dB. The highest bin stays below half the rate, where the cosine reaches zero
  // and its logarithm has no finite value.
  for (size_t bin : {1u, 1365u, 8192u, 16384u, 30000u}) {
    const double hz = bin * rate / kResponseLength;
    EXPECT_NEAR(curve.db[bin], 20.0 * std::log10(std::cos(pi * hz / rate)), 1e-4) << hz;
  }
  OutputFile file;
  ASSERT_TRUE(file.create(testFile("fixture-response.csv"), error)) << error;
  ASSERT_TRUE(writeResponseCsv(file, {curve}, rate, error));
  ASSERT_TRUE(file.commit(error)) << error;
  std::ifstream csv(testFile("fixture-response.csv"));
  std::string header, first;
  std::getline(csv, header);
  std::getline(csv, first);
  // The label is quoted because labels can contain commas, as "Flat, LF Gain=3" does. The first
  // row is bin 1 at 0.7324 Hz, so DC is not written.
  EXPECT_EQ(header, "frequency_hz,\"Gain=@0.5\"");
  EXPECT_EQ(first.substr(0, 7), "0.7324,");
  // Another plug-in's response is what was measured.
  const ResponseCurve measured = curve;
  useTablesResponse(host, rate, curve);
  EXPECT_EQ(curve.db, measured.db);
}

TEST(QuilletAudioFiles, FloatWavKeepsEveryBitAndRepeatsByteForByte) {
  const std::vector<float> signal = makeDemoSignal(44100, 0.25);
  std::string error;
  for (const char* name : {"a.wav", "b.wav", "a.aiff"}) {
    ASSERT_TRUE(writeAudioFile(testFile(name), signal, 2, 44100, SampleFormat::Float32, error)) << error;
  }
  // Equal bytes require that nothing varying between runs, such as a time of writing, gets into
  // the file.
  EXPECT_EQ(fileBytes(testFile("a.wav")), fileBytes(testFile("b.wav")));
  for (const char* name : {"a.wav", "a.aiff"}) {
    AudioReader reader;
    ASSERT_TRUE(reader.open(testFile(name), error)) << error;
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.sampleRate(), 44100);
    // The buffer counts samples of both channels interleaved, while read takes and returns frames,
    // hence the division by 2 below.
    std::vector<float> back(signal.size());
    EXPECT_EQ(reader.read(back.data(), reader.frames()), static_cast<int64_t>(signal.size() / 2));
    EXPECT_EQ(back, signal) << name;
  }
}

TEST(QuilletAudioFiles, FlacAndIntegerFilesAreCloseAndClipInsteadOfWrapping) {
  std::vector<float> signal = makeDemoSignal(48000, 0.1);
  // Clipped, this sample reads back just under or at 1. Wrapped round it would come back near
  // -0.3, which the check against 0.99 would catch.
  signal[10] = 1.7f;  // an over
  std::string error;
  ASSERT_TRUE(writeAudioFile(testFile("a.flac"), signal, 2, 48000, SampleFormat::Float32, error)) << error;
  ASSERT_TRUE(writeAudioFile(testFile("a16.wav"), signal, 2, 48000, SampleFormat::Pcm16, error)) << error;
  // Each tolerance is one step of the stored integers: 2^-23 for the FLAC file, which holds 24
  // bits even though Float32 was asked for, and 2^-15 for the 16-bit file. The clipped sample is
  // left out of that comparison.
  for (auto [name, step] : {std::pair<const char*, double>{"a.flac", 1.0 / 8388608.0}, {"a16.wav", 1.0 / 32768.0}}) {
    AudioReader reader;
    ASSERT_TRUE(reader.open(testFile(name), error)) << error;
    std::vector<float> back(signal.size());
    reader.read(back.data(), reader.frames());
    EXPECT_GT(back[10], 0.99f) << name;
    for (size_t i = 0; i < signal.size(); ++i) {
      if (i != 10) {
        ASSERT_NEAR(back[i], signal[i], step) << name << " sample " << i;
      }
    }
  }
  AudioWriter writer;
  EXPECT_FALSE(writer.open(testFile("a.mp3"), 2, 48000, SampleFormat::Float32, error));
  AudioReader missing;
  EXPECT_FALSE(missing.open(testFile("missing.wav"), error));
}

TEST(QuilletDemoSignal, RepeatsExactlyWithItsPeakAtMinusSixDb) {
  const std::vector<float> a = makeDemoSignal(48000, 2.0);
  EXPECT_EQ(a, makeDemoSignal(48000, 2.0));
  ASSERT_EQ(a.size(), 2u * 96000u);
  float peak = 0.0f;
  double energy = 0.0;
  for (float x : a) {
    peak = std::max(peak, std::fabs(x));
    energy += static_cast<double>(x) * x;
  }
  // The peak must be exactly 0.5, which is -6.02 dB. A lone click of that height among these
  // 192000 samples would have a mean square of only about 1.3e-6, far below the limit that
  // follows.
  EXPECT_EQ(peak, 0.5f);
  EXPECT_GT(energy / a.size(), 1e-3);  // music, not a lone click
}

}  // namespace
}  // namespace quillet_cli
