// Conversions and texts of parameter records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/parameter.h"
#include "shell/plugin.h"

using mpc::Parameter;
using mpc::ParameterKind;

namespace {

// Builds parameter records with a few helpers and checks their conversions, texts and parsing
// against tables of expected values, then checks how a plug-in stores the current values. The
// helpers set only the fields a case needs and leave the rest at the defaults of Parameter. The
// tables run in a loop, so a failing row is identified by the value or text streamed into the
// message.
Parameter continuous(float minimum, float maximum, int precision = 2) {
  Parameter p;
  p.minimum = minimum;
  p.maximum = maximum;
  p.precision = precision;
  return p;
}

Parameter ofKind(ParameterKind kind, float minimum, float maximum) {
  Parameter p = continuous(minimum, maximum);
  p.kind = kind;
  return p;
}

// Six labels span the plain values 0 to 5, so neighbouring choices lie 0.2 apart in normalised
// terms.
Parameter sixChoices() {
  return mpc::makeChoiceParameter("hp", "HP Filter", {"a", "b", "c", "d", "e", "f"}, 0);
}

}  // namespace

TEST(ParameterTest, ToPlain) {
  Parameter logarithmic = continuous(20.0f, 20000.0f);
  logarithmic.logarithmic = true;
  Parameter skewed = continuous(0.0f, 1.0f);
  skewed.skew = 2.0f;
  Parameter logWithZero = continuous(0.0f, 10.0f);
  logWithZero.logarithmic = true;
  struct Case {
    Parameter parameter;
    float normalised;
    float plain;
  };
  // A continuous value is minimum + n * (maximum - minimum): -12 + 0.25 * 24 = -6, with n first
  // limited to 0..1. Choices round to the nearest index, so 0.1 * 5 = 0.5 gives 1 and 0.3 * 5 =
  // 1.5 gives 2. A single choice has an empty range and stays at 0. A skew of 2 takes the square
  // root: 0.25 becomes 0.5.
  const Case cases[] = {
      {continuous(-12, 12), 0.25f, -6.0f},
      {continuous(-12, 12), 1.5f, 12.0f},
      {continuous(-12, 12), -1.0f, -12.0f},
      {continuous(12, -12), 0.25f, 6.0f},  // maximum below minimum
      {ofKind(ParameterKind::Stepped, 0, 10), 0.25f, 3.0f},   // 2.5 rounds away from zero
      {ofKind(ParameterKind::Stepped, -10, 0), 0.75f, -3.0f},  // -2.5 as well
      {sixChoices(), 0.1f, 1.0f},
      {sixChoices(), 0.3f, 2.0f},
      {sixChoices(), 1.0f, 5.0f},
      {mpc::makeChoiceParameter("one", "One", {"only"}, 0), 0.9f, 0.0f},
      {ofKind(ParameterKind::Switch, 0, 1), 0.5f, 1.0f},
      {ofKind(ParameterKind::Switch, 0, 1), 0.4999f, 0.0f},
      {skewed, 0.25f, 0.5f},
      {logWithZero, 0.5f, 5.0f},  // a bound at 0: linear
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.parameter.toPlain(c.normalised), c.plain)
        << static_cast<int>(c.parameter.kind) << " " << c.normalised;
  }
  // The middle of a logarithmic range is its geometric mean: 20 * sqrt(1000) = 632.456.
  EXPECT_NEAR(logarithmic.toPlain(0.5f), 632.456f, 0.01f);
}

TEST(ParameterTest, ToNormalised) {
  Parameter logarithmic = continuous(20.0f, 20000.0f);
  logarithmic.logarithmic = true;
  Parameter skewed = continuous(0.0f, 1.0f);
  skewed.skew = 2.0f;
  struct Case {
    Parameter parameter;
    float plain;
    float normalised;
  };
  // The reverse direction limits the plain value to the range first, so 40 counts as 12 and gives
  // 1. The range from 3 to 3 has no width to divide by and answers 0. A choice value of 2.5 gives
  // 2.5 / 5 = 0.5, while a switch snaps to 0 or 1. Skew 2 squares here: 0.5 becomes 0.25.
  const Case cases[] = {
      {continuous(-12, 12), 0.0f, 0.5f},
      {continuous(-12, 12), 40.0f, 1.0f},
      {continuous(12, -12), 6.0f, 0.25f},
      {continuous(3, 3), 3.0f, 0.0f},
      {sixChoices(), 2.0f, 0.4f},
      {sixChoices(), 7.0f, 1.0f},
      {sixChoices(), 2.5f, 0.5f},  // not rounded first
      {mpc::makeChoiceParameter("one", "One", {"only"}, 0), 0.0f, 0.0f},
      {ofKind(ParameterKind::Switch, 0, 1), 0.5f, 1.0f},
      {ofKind(ParameterKind::Switch, 0, 1), 0.2f, 0.0f},
      {ofKind(ParameterKind::Stepped, 0, 10), 3.0f, 0.3f},
      {skewed, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.parameter.toNormalised(c.plain), c.normalised)
        << static_cast<int>(c.parameter.kind) << " " << c.plain;
  }
  EXPECT_NEAR(logarithmic.toNormalised(632.46f), 0.5f, 1e-5f);
}

TEST(ParameterTest, ConversionsAreInverse) {
  Parameter logarithmic = continuous(20.0f, 20000.0f);
  logarithmic.logarithmic = true;
  Parameter skewed = continuous(-1.0f, 3.0f);
  skewed.skew = 0.4f;
  for (const Parameter& p : {continuous(-12, 12), logarithmic, skewed}) {
    // The step of 1/16 is exact in binary, so the loop reaches 1.0 itself and covers both ends of
    // the range.
    for (float n = 0.0f; n <= 1.0f; n += 0.0625f) EXPECT_NEAR(p.toNormalised(p.toPlain(n)), n, 1e-5f);
  }
  const Parameter choice = sixChoices();
  const Parameter stepped = ofKind(ParameterKind::Stepped, -3, 7);
  // Exact equality is possible although k / 5 is not exact in a float, because toPlain rounds
  // these kinds to whole numbers.
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(choice.toPlain(choice.toNormalised(float(k))), float(k));
  for (int k = -3; k <= 7; ++k) EXPECT_EQ(stepped.toPlain(stepped.toNormalised(float(k))), float(k));
}

TEST(ParameterTest, FormatValue) {
  struct Case {
    Parameter parameter;
    float plain;
    const char* text;
  };
  Parameter empty = mpc::makeChoiceParameter("none", "None", {}, 0);
  // A text that rounds to zero loses its minus sign, so -0.04 reads "0.0". As a float, 0.05 is
  // slightly more than 0.05, which is why -0.05 becomes "-0.1". Choices round and are then limited
  // to the list: 2.5 picks index 3, "d", and 9 picks the last label. A choice without labels gives
  // an empty text.
  const Case cases[] = {
      {continuous(-12, 12, 1), -6.0f, "-6.0"},
      {continuous(-12, 12, 1), -0.04f, "0.0"},
      {continuous(-12, 12, 1), -0.05f, "-0.1"},
      {continuous(-12, 12, 0), -0.4f, "0"},
      {continuous(-12, 12, 2), 3.14159f, "3.14"},
      {sixChoices(), 9.0f, "f"},
      {sixChoices(), -3.0f, "a"},
      {sixChoices(), 2.5f, "d"},
      {empty, 0.0f, ""},
      {ofKind(ParameterKind::Switch, 0, 1), 0.5f, "On"},
      {ofKind(ParameterKind::Switch, 0, 1), 0.2f, "Off"},
      {ofKind(ParameterKind::Stepped, 0, 10), 2.5f, "3"},
      {ofKind(ParameterKind::Stepped, -10, 10), -2.5f, "-3"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parameter.formatValue(c.plain), c.text) << c.plain;
}

TEST(ParameterTest, MakeChoiceParameter) {
  const Parameter p = mpc::makeChoiceParameter("lp", "LP Filter", {"x", "y", "Off"}, 2);
  EXPECT_EQ(p.kind, ParameterKind::Choice);
  EXPECT_EQ(p.id, "lp");
  EXPECT_EQ(p.name, "LP Filter");
  EXPECT_EQ(p.unit, "");
  EXPECT_EQ(p.minimum, 0.0f);
  EXPECT_EQ(p.maximum, 2.0f);
  EXPECT_EQ(p.defaultValue, 2.0f);
  EXPECT_EQ(p.skew, 1.0f);
  EXPECT_FALSE(p.logarithmic);
  EXPECT_EQ(p.precision, 2);
  EXPECT_TRUE(p.automatable);
  // An empty list must give a maximum of 0, not the -1 that count minus one would yield.
  EXPECT_EQ(mpc::makeChoiceParameter("e", "E", {}, 0).maximum, 0.0f);
}

TEST(ParameterTest, ParseText) {
  struct Case {
    Parameter parameter;
    const char* text;
    bool accepted;
    float plain;
  };
  // Numbers may have white space before them and text behind them, but a text without a number and
  // NaN in either spelling are refused. Choices match a label exactly, including case, and an
  // index such as "2" is not taken for a label.
  const Case cases[] = {
      {continuous(-12, 12), " 3.5 dB", true, 3.5f},
      {continuous(-12, 12), "\t-2dB", true, -2.0f},
      {continuous(-12, 12), "+1e1", true, 10.0f},
      {continuous(-12, 12), "0x10", true, 16.0f},  // as strtod reads it
      {continuous(-12, 12), "Off", false, 0.0f},
      {continuous(-12, 12), "", false, 0.0f},
      {continuous(-12, 12), "nan", false, 0.0f},
      {continuous(-12, 12), "-NaN(1)", false, 0.0f},
      {continuous(-12, 12), "3,5", true, 3.0f},  // the comma ends the number
      {sixChoices(), "c", true, 2.0f},
      {sixChoices(), "C", false, 0.0f},
      {sixChoices(), "2", false, 0.0f},
  };
  for (const Case& c : cases) {
    float plain = 0.0f;
    EXPECT_EQ(c.parameter.parseText(c.text, plain), c.accepted) << "'" << c.text << "'";
    // The value is compared only after an accepted text; what a refusal leaves in it is not
    // tested.
    if (c.accepted) {
      EXPECT_EQ(plain, c.plain) << c.text;
    }
  }
}

namespace {

struct StorePlugin : mpc::Plugin {
  void process(const mpc::ProcessContext&) override {}
};

}  // namespace

TEST(ParameterStoreTest, CellsStartAtTheDefaultsAndStayPut) {
  StorePlugin plugin;
  Parameter output = continuous(-12, 12);
  output.defaultValue = 3.0f;
  EXPECT_EQ(plugin.addParameter(output), 0);
  EXPECT_EQ(plugin.addParameter(mpc::makeChoiceParameter("c", "C", {"a", "b", "c"}, 2)), 1);
  const mpc::ParameterCell* first = plugin.parameterValues[0].get();
  // Enough additions to make a growing vector reallocate. The raw pointer taken above must still
  // name the same cell afterwards.
  for (int i = 0; i < 40; ++i) plugin.addParameter(Parameter{});
  EXPECT_EQ(plugin.parameterValues[0].get(), first);  // cells never move
  // The default 3 in -12..12 is stored as (3 + 12) / 24 = 0.625, and choice 2 of 0..2 as 1.
  EXPECT_EQ(plugin.getParameterNormalised(0), 0.625f);
  EXPECT_EQ(plugin.getParameterNormalised(1), 1.0f);

  // NaN leaves the stored value alone, while a finite value outside the range is moved to the
  // nearest bound.
  plugin.setParameterPlain(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(plugin.getParameterNormalised(0), 0.625f);
  plugin.setParameterPlain(0, -100.0f);
  EXPECT_EQ(plugin.getParameterNormalised(0), 0.0f);
  // The store holds 42 parameters, so index 42 is the first one past the end; the call just has to
  // return.
  plugin.setParameterPlain(42, 1.0f);
  EXPECT_FALSE(plugin.setParameterFromText(-1, "1"));
  EXPECT_FALSE(plugin.setParameterFromText(0, nullptr));
  EXPECT_TRUE(plugin.setParameterFromText(1, "b"));
  EXPECT_EQ(plugin.getParameterNormalised(1), 0.5f);
  EXPECT_EQ(plugin.parameterText(1), "b");
}
