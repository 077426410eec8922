// Each factory program's magnitude response, measured through the built
// plug-in (an impulse through processReplacing), against the product of the
// section responses computed straight from the coefficient tables at the
// positions and gain values the program's settings stand for; and the
// response the model itself computes for a set of values (what the LV2
// inline display and quillet draw) against the one measured.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/biquad_cascade.h"
#include "engine/gain_axis.h"
#include "engine/section_tables.h"
#include "shell/plugin.h"
#include "tests/model/model_fixture.h"

namespace modeltest {
namespace {

using quillet::BiquadCascade;
using quillet::SectionId;
using quillet::SectionTables;

constexpr int32_t kBlock = 512;
constexpr int32_t kImpulseFrames = 65536;
const double kPrinted[] = {30, 100, 300, 1000, 3000, 10000, 16000};
const char* const kProgramNames[] = {"Flat", "Air & Weight", "Vocal Presence", "Snare Crack", "Kick Thump",
                                     "Telephone"};

// What the host sees of the program: choice indices and band gains.
struct ProgramSettings {
  int hp, lp, hfFreq, hfShape, hmFreq, hmHighQ, lmFreq, lmHighQ, lfFreq, lfShape;
  double hfGain, hmGain, lmGain, lfGain;  // dB
};

int choiceOf(float normalised, int count) {
  return static_cast<int>(std::lround(normalised * static_cast<float>(count - 1)));
}
double decibelsOf(float normalised) { return -10.0 + 20.0 * static_cast<double>(normalised); }

// A section's frequency response with the coefficients of `position` loaded
// for gain value `value` (0..1), as the engine's cell rule finds them.
std::complex<double> sectionResponse(SectionId id, quillet::RateIndex rate, int position, double value,
                                     double omega) {
  const SectionTables tables = quillet::sectionTables(id, rate);
  int cell = 0;
  if (tables.gridPoints >= 2) {
    cell = static_cast<int>(quillet::gridCoordinate(tables, value));
    if (cell > tables.gridPoints - 2) cell = tables.gridPoints - 2;
  }
  BiquadCascade cascade;
  cascade.position = position;
  cascade.load(tables, cell, value);
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = 1.0;
  for (int s = 0; s < cascade.stageCount; ++s) {
    const quillet::Biquad& b = cascade.stage[s];
    h *= (b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2);
  }
  return h;
}

int bandPosition(int frequencySwitch, int bit) { return frequencySwitch < 2 ? 0 : 2 * frequencySwitch - 3 + bit; }
double gainValue(double decibels) { return decibels * 0.5 / 10.0 + 0.5; }

double expectedDecibels(const ProgramSettings& p, quillet::RateIndex rate, double omega) {
  std::complex<double> h = 1.0;
  h *= sectionResponse(SectionId::HP, rate, p.hp, 0.0, omega);
  h *= sectionResponse(SectionId::LP, rate, p.lp, 0.0, omega);
  h *= sectionResponse(SectionId::HF, rate, bandPosition(p.hfFreq == 0 ? 1 : 7 - p.hfFreq, p.hfShape),
                       gainValue(p.hfGain), omega);
  h *= sectionResponse(SectionId::HM, rate, bandPosition(p.hmFreq + 1, p.hmHighQ), gainValue(p.hmGain), omega);
  h *= sectionResponse(SectionId::LM, rate, bandPosition(p.lmFreq + 1, p.lmHighQ), gainValue(p.lmGain), omega);
  h *= sectionResponse(SectionId::LF, rate, bandPosition(p.lfFreq + 1, p.lfShape == 0 ? 1 : 0),
                       gainValue(p.lfGain), omega);
  return 20.0 * std::log10(std::abs(h));
}

double measuredDecibels(const std::vector<float>& impulseResponse, double omega) {
  // The DTFT at omega, the phasor advanced by rotation.
  const std::complex<double> step = std::polar(1.0, -omega);
  std::complex<double> phasor = 1.0;
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < impulseResponse.size(); ++n) {
    sum += static_cast<double>(impulseResponse[n]) * phasor;
    phasor *= step;
    if ((n & 1023) == 1023) phasor /= std::abs(phasor);
  }
  return 20.0 * std::log10(std::abs(sum));
}

class ProgramResponseTest : public ModelTest {
 protected:
  ProgramSettings selectAndRead(int program) {
    host.dispatch(effSetProgram, 0, program);
    auto value = [&](int index) { return host.getParameter(index); };
    ProgramSettings p;
    p.hp = choiceOf(value(2), 6);
    p.lp = choiceOf(value(3), 6);
    p.hfFreq = choiceOf(value(4), 6);
    p.hfGain = decibelsOf(value(5));
    p.hfShape = choiceOf(value(6), 2);
    p.hmFreq = choiceOf(value(7), 11);
    p.hmGain = decibelsOf(value(8));
    p.hmHighQ = choiceOf(value(9), 2);
    p.lmFreq = choiceOf(value(10), 11);
    p.lmGain = decibelsOf(value(11));
    p.lmHighQ = choiceOf(value(12), 2);
    p.lfFreq = choiceOf(value(13), 6);
    p.lfGain = decibelsOf(value(14));
    p.lfShape = choiceOf(value(15), 2);
    return p;
  }

  // The program settles in a few silent blocks (the reset puts every section
  // at its setting); then the impulse.
  std::vector<float> impulseResponse() {
    for (int b = 0; b < 4; ++b) silence(kBlock);
    std::vector<float> response;
    for (int32_t done = 0; done < kImpulseFrames; done += kBlock) {
      std::vector<float> input(kBlock, 0.0f);
      if (done == 0) input[0] = 1.0f;
      const std::vector<float> out = run(input);
      response.insert(response.end(), out.begin(), out.end());
    }
    return response;
  }

  void checkRate(float rate, quillet::RateIndex rateIndex) {
    std::vector<double> frequencies(std::begin(kPrinted), std::end(kPrinted));
    for (double f = 25.0; f < 20000.0; f *= 1.25) frequencies.push_back(f);

    std::string table = "program responses at " + std::to_string(static_cast<int>(rate)) + " Hz (dB)\n";
    table += "program           ";
    for (double f : kPrinted) {
      char heading[16];
      std::snprintf(heading, sizeof heading, "%8g", f);
      table += heading;
    }
    table += "\n";

    for (int program = 0; program < 6; ++program) {
      ASSERT_NE(host.open(), nullptr);
      switchOn(rate, kBlock);
      const ProgramSettings settings = selectAndRead(program);
      const std::vector<float> response = impulseResponse();
      char name[32];
      std::snprintf(name, sizeof name, "%-18s", kProgramNames[program]);
      table += name;
      for (size_t k = 0; k < frequencies.size(); ++k) {
        const double omega = 2.0 * M_PI * frequencies[k] / static_cast<double>(rate);
        const double expected = expectedDecibels(settings, rateIndex, omega);
        const double measured = measuredDecibels(response, omega);
        if (expected > -40.0) {
          EXPECT_NEAR(measured, expected, 0.05)
              << kProgramNames[program] << " at " << frequencies[k] << " Hz, " << rate << " Hz";
        }
        if (k < std::size(kPrinted)) {
          char cell[16];
          std::snprintf(cell, sizeof cell, "%8.2f", measured);
          table += cell;
        }
      }
      table += "\n";
    }
    // The measured table shows a failing program's whole response at a
    // glance; a passing run has nothing to say.
    if (HasFailure()) std::printf("%s", table.c_str());
  }
};

TEST_F(ProgramResponseTest, FactoryProgramsAt44100) { checkRate(44100.0f, quillet::kRate44100); }

TEST_F(ProgramResponseTest, FactoryProgramsAt48000) { checkRate(48000.0f, quillet::kRate48000); }

TEST_F(ProgramResponseTest, ComputedResponseIsTheMeasuredOne) {
  struct Case {
    const char* what;
    int program;
    float rate;
    std::vector<std::pair<int, float>> values;  // normalised, over the program's
  };
  const Case cases[] = {
      {"Air & Weight", 1, 48000.0f, {}},
      {"Telephone, Output -5 dB, Phase inverted", 5, 44100.0f, {{kOutput, outputGain(-5.0f)}, {kPhase, 1.0f}}},
      {"Kick Thump with the bands between their grid points", 4, 44100.0f,
       {{5, bandGain(3.37f)}, {8, bandGain(-7.91f)}, {11, bandGain(0.13f)}, {14, bandGain(9.99f)}}},
      {"bells and high Q", 0, 48000.0f,
       {{4, choice(3, 6)}, {6, 1.0f}, {5, bandGain(8.0f)}, {7, choice(5, 11)}, {9, 1.0f}, {8, bandGain(-9.0f)}}},
      {"EQ In off: Output only", 1, 48000.0f, {{kEqIn, 0.0f}, {kOutput, outputGain(2.5f)}}},
      {"Power off: the dry signal", 2, 44100.0f, {{kPower, 0.0f}, {kOutput, outputGain(6.0f)}}},
      {"an unserved rate: Output only", 3, 96000.0f, {{kOutput, outputGain(-3.0f)}}},
  };
  std::vector<double> frequencies;
  for (double f = 20.0; f < 20000.0; f *= 1.12) frequencies.push_back(f);
  for (const Case& c : cases) {
    ASSERT_NE(host.open(), nullptr);
    // Set before switching on, so that the reset puts every section there.
    host.dispatch(effSetProgram, 0, c.program);
    for (const auto& [index, value] : c.values) host.setParameter(index, value);
    switchOn(c.rate, kBlock);
    const std::vector<float> response = impulseResponse();

    // The same values in a model of our own, never run.
    std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
    model->sampleRate = c.rate;
    for (int i = 0; i < model->numParameters(); ++i) model->setParameterNormalised(i, host.getParameter(i));
    std::vector<double> computed(frequencies.size());
    ASSERT_TRUE(model->magnitudeResponse(frequencies.data(), computed.data(), static_cast<int>(computed.size()), true));
    for (size_t k = 0; k < frequencies.size(); ++k) {
      const double measured = measuredDecibels(response, 2.0 * M_PI * frequencies[k] / c.rate);
      if (computed[k] > -40.0) EXPECT_NEAR(computed[k], measured, 0.05) << c.what << " at " << frequencies[k] << " Hz";
    }
  }
}

}  // namespace
}  // namespace modeltest
