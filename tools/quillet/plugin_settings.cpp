/*
 * Turns option texts into settings and applies them to a hosted plug-in. The parsers check only
 * the form of a text; names and values are checked later against the live plug-in, by looking up
 * its names and trying values on its parameters. Single values and automation points both go
 * through applyValue, so they obey the same rules. An automation must be resolved before it is
 * applied, and from then on it sends a value whenever its text changes. Code that probes a
 * parameter by moving it puts the old value back afterwards.
 */
#include "tools/quillet/plugin_settings.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillet_cli {
namespace {

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits at the first '=', so a value may itself contain one. " HF Gain = +3" gives "HF Gain" and
// "+3"; a blank name or value is refused.
bool splitAssignment(const std::string& text, std::string& name, std::string& value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  name = trim(text.substr(0, equals));
  value = trim(text.substr(equals + 1));
  return !name.empty() && !value.empty();
}

// "2s", "2.5 s", "250ms", "2" (seconds).
bool parseSeconds(const std::string& text, double& seconds) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return false;
  char* end = nullptr;
  const double number = std::strtod(trimmed.c_str(), &end);
  // strtod also accepts "inf" and "nan", hence the finite test. For "250ms" it stops at the m, and
  // the unit "ms" makes it 0.25. Units must be in lower case.
  if (end == trimmed.c_str() || !std::isfinite(number) || number < 0.0) return false;
  const std::string unit = trim(end);
  if (unit.empty() || unit == "s") {
    seconds = number;
  } else if (unit == "ms") {
    seconds = number / 1000.0;
  } else {
    return false;
  }
  return true;
}

// "@0.25": a normalised value.
bool parseNormalised(const std::string& text, float& value) {
  if (text.empty() || text[0] != '@') return false;
  char* end = nullptr;
  const double number = std::strtod(text.c_str() + 1, &end);
  // The number must run to the end of the text, so "@0.5x" fails. The range test is written as a
  // negation so that NaN, for which both comparisons are false, is refused too.
  if (end == text.c_str() + 1 || *end != '\0' || !(number >= 0.0 && number <= 1.0)) return false;
  value = static_cast<float>(number);
  return true;
}

// A text that starts with a number (as the plug-in reads it); trailing unit allowed.
bool parseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && std::isfinite(value);
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) {
    if (!all.empty()) all += ", ";
    all += text;
  }
  return all;
}

std::string parameterNames(const PluginHost& host) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < host.effect()->numParams; ++i) names.push_back(host.text(effGetParamName, i));
  return joined(names);
}

// The number a display text starts with ("+10.0  +17.5 dB" -> 10).
bool leadingNumber(const std::string& text, double& value) {
  const std::string trimmed = trim(text);
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  return end != trimmed.c_str() && std::isfinite(value);
}

// The parameter's unit: its label, or else the word its display text ends
// with when that is no number ("+0.0  +0.0 dB" -> "dB").
std::string unitOf(const PluginHost& host, int32_t index) {
  const std::string label = trim(host.text(effGetParamLabel, index));
  if (!label.empty()) return label;
  const std::string display = trim(host.text(effGetParamDisplay, index));
  const size_t space = display.find_last_of(" \t");
  // A display of a single word gives no unit, even when that word is not a number, so "Off" is not
  // taken for one.
  if (space == std::string::npos) return std::string();
  const std::string word = display.substr(space + 1);
  double ignored = 0.0;
  return leadingNumber(word, ignored) ? std::string() : word;
}

// A number typed for a continuous parameter is checked here rather than left
// to the plug-in, which would take "+30" as its top and "3,5" as 3: it must be
// a finite number, followed by nothing or the parameter's unit, inside the
// range the parameter displays at its two ends. True when the text is no
// number at all (the plug-in may read other texts).
bool checkTypedNumber(const PluginHost& host, int32_t index, const std::string& value, std::string& error) {
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // Not a number at all, such as "Off": left for the plug-in to judge.
  if (end == value.c_str()) return true;
  const std::string name = host.text(effGetParamName, index);
  const std::string unit = unitOf(host, index);
  const std::string rest = trim(end);
  // For "3,5" the number stops at 3 and the rest is ",5", which is not the unit, so the text is
  // refused. With an empty unit any rest is refused. Letter case is ignored, so "3 db" passes
  // where the unit is dB.
  if (!std::isfinite(number) || (!rest.empty() && strcasecmp(rest.c_str(), unit.c_str()) != 0)) {
    error = "\"" + name + "=" + value + "\": the value must be a number" +
            (unit.empty() ? std::string() : ", optionally followed by " + unit);
    return false;
  }
  AEffect* e = host.effect();
  // The range is found by moving the live parameter to both ends and reading its display. The
  // saved value goes back before any of the returns below, so a refused number leaves the
  // parameter as it was.
  const float saved = e->getParameter(e, index);
  e->setParameter(e, index, 0.0f);
  const std::string lowText = host.text(effGetParamDisplay, index);
  e->setParameter(e, index, 1.0f);
  const std::string highText = host.text(effGetParamDisplay, index);
  e->setParameter(e, index, saved);
  double low = 0.0, high = 0.0;
  // An end that displays a word or an infinity gives no usable limit, so the number passes without
  // a range check.
  if (!leadingNumber(lowText, low) || !leadingNumber(highText, high)) return true;
  // Some parameters display their larger number at position 0.
  if (low > high) std::swap(low, high);
  // Half a step of the last digit shown: "+10.0" takes +10.04.
  const double slack = 0.05;
  // With ends shown as -18.0 and +18.0, 18.04 is accepted and 18.06 is refused.
  if (number < low - slack || number > high + slack) {
    char range[96];
    std::snprintf(range, sizeof range, "%+g to %+g%s%s", low, high, unit.empty() ? "" : " ", unit.c_str());
    error = "\"" + name + "=" + value + "\" is out of range: " + name + " takes " + range;
    return false;
  }
  return true;
}

bool isStepped(const PluginHost& host, int32_t index) {
  VstParameterProperties properties;
  std::memset(&properties, 0, sizeof properties);
  // A plug-in that does not answer the properties request has its parameter treated as continuous,
  // so typed numbers are checked against the displayed range.
  if (host.dispatch(effGetParameterProperties, index, 0, &properties) == 0) return false;
  return (properties.flags & kVstParameterIsSwitch) != 0 || positionSteps(properties) > 0;
}

}  // namespace

std::string SettingsGroup::label() const {
  // A title replaces the whole description. Otherwise the parts are joined in the order they are
  // applied, and automations appear without their points.
  if (!title.empty()) return title;
  std::string text = program;
  for (const Setting& setting : settings) {
    if (!text.empty()) text += ", ";
    text += setting.parameter + "=" + setting.value;
  }
  for (const Automation& automation : automations) {
    if (!text.empty()) text += ", ";
    text += automation.parameter + " automated";
  }
  return text.empty() ? "plug-in defaults" : text;
}

bool parseSetting(const std::string& text, Setting& setting, std::string& error) {
  if (!splitAssignment(text, setting.parameter, setting.value)) {
    error = "a setting reads NAME=VALUE, as in \"HF Gain=+3\"; got \"" + text + "\"";
    return false;
  }
  return true;
}

bool parseAutomation(const std::string& text, Automation& automation, std::string& error) {
  std::string points;
  if (!splitAssignment(text, automation.parameter, points)) {
    error = "an automation reads NAME=TIME:VALUE,TIME:VALUE,..., as in \"HF Gain=0s:-10,2s:+10\"; got \"" +
            text + "\"";
    return false;
  }
  // Points are added as they are read, so after a failure the automation may hold the ones before
  // the bad point.
  automation.points.clear();
  size_t start = 0;
  // The last point moves start past the size and ends the loop. A trailing comma leaves start
  // equal to the size, which yields one more, empty point, and that is refused as malformed.
  while (start <= points.size()) {
    size_t comma = points.find(',', start);
    if (comma == std::string::npos) comma = points.size();
    const std::string point = points.substr(start, comma - start);
    const size_t colon = point.find(':');
    AutomationPoint parsed;
    if (colon == std::string::npos || !parseSeconds(point.substr(0, colon), parsed.seconds) ||
        trim(point.substr(colon + 1)).empty()) {
      error = "automation point \"" + point + "\" of " + automation.parameter +
              " should read TIME:VALUE with TIME like 0s, 1.5s or 250ms";
      return false;
    }
    parsed.value = trim(point.substr(colon + 1));
    // Equal times are allowed and make a jump: "0s:0,1s:0,1s:6" holds 0 until 1 s and is 6 from
    // there. valueAt depends on this order.
    if (!automation.points.empty() && parsed.seconds < automation.points.back().seconds) {
      error = "automation points of " + automation.parameter + " must come in time order";
      return false;
    }
    automation.points.push_back(parsed);
    start = comma + 1;
  }
  return true;
}

int32_t findParameter(const PluginHost& host, const std::string& name, std::string& error) {
  const int32_t count = host.effect()->numParams;
  // The exact pass runs over all the names first, so of two names that differ only in case the one
  // typed exactly wins, wherever it stands.
  for (int32_t i = 0; i < count; ++i) {
    if (host.text(effGetParamName, i) == name) return i;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (strcasecmp(host.text(effGetParamName, i).c_str(), name.c_str()) == 0) return i;
  }
  error = "the plug-in has no parameter named \"" + name + "\"; its parameters are: " + parameterNames(host);
  return -1;
}

// Names are tried before numbers, so a program named "3" is chosen over the program at index 3.
int32_t findProgram(const PluginHost& host, const std::string& spec, std::string& error) {
  const int32_t count = host.effect()->numPrograms;
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(host.programName(i));
  for (int32_t i = 0; i < count; ++i) {
    if (names[static_cast<size_t>(i)] == spec) return i;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (strcasecmp(names[static_cast<size_t>(i)].c_str(), spec.c_str()) == 0) return i;
  }
  char* end = nullptr;
  const long number = std::strtol(spec.c_str(), &end, 10);
  // The whole text must be the number, counted from 0: with three programs "2" is the last, while
  // "3" and "2x" are refused.
  if (end != spec.c_str() && *end == '\0' && number >= 0 && number < count) return static_cast<int32_t>(number);
  if (count == 0) {
    error = "the plug-in has no programs";
  } else {
    std::string list;
    for (int32_t i = 0; i < count; ++i) {
      if (!list.empty()) list += ", ";
      list += std::to_string(i) + " " + names[static_cast<size_t>(i)];
    }
    error = "the plug-in has no program \"" + spec + "\"; its programs are: " + list;
  }
  return -1;
}

int32_t positionSteps(const VstParameterProperties& properties) {
  int32_t steps = 0;
  if ((properties.flags & kVstParameterUsesIntegerMinMax) != 0) {
    // Counts the steps, not the positions: a range of 0 to 4 has 4 steps and 5 positions.
    steps = properties.maxInteger - properties.minInteger;
  } else if ((properties.flags & kVstParameterUsesFloatStep) != 0 && properties.stepFloat > 0.0f &&
             properties.stepFloat == properties.largeStepFloat) {
    // A 0..1 control moved in steps of one position, large steps included: a
    // continuous parameter's large step is a multiple of its step.
    const float count = 1.0f / properties.stepFloat;
    // A step of 0.25 gives 4. A step of 0.3 gives 3.33, too far from a whole number, so 0. The
    // tolerance absorbs float rounding in the division.
    steps = std::fabs(count - std::round(count)) < 1e-3f ? static_cast<int32_t>(std::lround(count)) : 0;
  }
  // Wider ranges, and empty or reversed ones, count as continuous, which also bounds the positions
  // parameterChoices has to visit.
  return steps >= 1 && steps <= 128 ? steps : 0;
}

// Reads each text by moving the live parameter through its positions: 4 steps visit 0, 0.25, 0.5,
// 0.75 and 1. The result is either empty or has at least two entries, and an entry's index is its
// position; applyValue relies on both.
std::vector<std::string> parameterChoices(const PluginHost& host, int32_t index) {
  VstParameterProperties properties;
  std::memset(&properties, 0, sizeof properties);
  if (host.dispatch(effGetParameterProperties, index, 0, &properties) == 0) return {};
  const int32_t steps = (properties.flags & kVstParameterIsSwitch) != 0 ? 1 : positionSteps(properties);
  if (steps < 1) return {};
  AEffect* e = host.effect();
  const float saved = e->getParameter(e, index);
  std::vector<std::string> choices;
  for (int32_t k = 0; k <= steps; ++k) {
    e->setParameter(e, index, static_cast<float>(k) / static_cast<float>(steps));
    choices.push_back(host.text(effGetParamDisplay, index));
  }
  e->setParameter(e, index, saved);
  return choices;
}

// Tries the ways of setting a value in a fixed order: a normalised "@" value directly, then the
// text as the plug-in reads it, then a match among the displayed texts. Typed numbers for
// continuous parameters are range-checked before the plug-in sees them.
bool applyValue(const PluginHost& host, int32_t index, const std::string& value, std::string& error) {
  AEffect* e = host.effect();
  float normalised = 0.0f;
  if (parseNormalised(value, normalised)) {
    e->setParameter(e, index, normalised);
    return true;
  }
  // A malformed "@" text stops here, so the plug-in never gets to interpret it.
  if (!value.empty() && value[0] == '@') {
    error = "\"" + value + "\" for " + host.text(effGetParamName, index) +
            ": a normalised value reads @ and a number from 0 to 1";
    return false;
  }
  if (!isStepped(host, index) && !checkTypedNumber(host, index, value, error)) return false;
  // The dispatcher takes a pointer to writable memory, so the plug-in gets its own zero-terminated
  // copy.
  std::vector<char> text(value.begin(), value.end());
  text.push_back('\0');
  if (host.dispatch(effString2Parameter, index, 0, text.data()) != 0) return true;
  // Many plug-ins read only numbers for switches; the texts they display
  // ("Off", "On") are found among the stepped parameter's positions instead.
  const std::vector<std::string> choices = parameterChoices(host, index);
  // The first pass wants an exact match, the second ignores case.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < choices.size(); ++k) {
      const bool same = pass == 0 ? choices[k] == value : strcasecmp(choices[k].c_str(), value.c_str()) == 0;
      if (!same) continue;
      // Turns the index back into a position: the third of three choices is 2 / 2 = 1.0, the
      // second is 0.5. Nothing divides by zero, since a list with entries has at least two.
      e->setParameter(e, index, static_cast<float>(k) / static_cast<float>(choices.size() - 1));
      return true;
    }
  }
  error = "parameter \"" + host.text(effGetParamName, index) + "\" does not take \"" + value + "\"";
  if (!choices.empty()) {
    error += "; it takes: " + joined(choices);
  } else {
    error += " (the plug-in reads a number";
    const std::string unit = host.text(effGetParamLabel, index);
    if (!unit.empty()) error += " in " + unit;
    error += ", or give a normalised value as @0..1)";
  }
  return false;
}

// Stops at the first failure and does not undo what was already applied.
bool applySettings(const PluginHost& host, const SettingsGroup& group, std::string& error) {
  if (!group.program.empty()) {
    const int32_t program = findProgram(host, group.program, error);
    if (program < 0) return false;
    // The program must come first, because selecting one loads its own parameter values and would
    // overwrite settings made earlier.
    host.dispatch(effSetProgram, 0, program);
  }
  for (const Setting& setting : group.settings) {
    const int32_t index = findParameter(host, setting.parameter, error);
    if (index < 0 || !applyValue(host, index, setting.value, error)) return false;
  }
  for (const Automation& automation : group.automations) {
    // This object is temporary: it checks the automation and puts the parameter at its starting
    // value. A caller that renders over time resolves its own.
    ParameterAutomation resolved;
    if (!resolved.resolve(host, automation, error)) return false;
    resolved.apply(host, 0.0);
  }
  return true;
}

// Finds the parameter, decides how to move between points and tries every point's value. Points
// all written "@x" are interpolated as normalised values, and plain numbers on a continuous
// parameter as numbers. Anything else, such as "@0.5" mixed with "3", holds each value until the
// next point.
bool ParameterAutomation::resolve(const PluginHost& host, const Automation& automation, std::string& error) {
  index_ = findParameter(host, automation.parameter, error);
  if (index_ < 0) return false;
  points_ = automation.points;
  numbers_.clear();
  bool allNormalised = true;
  // Plain numbers on a stepped parameter therefore jump from point to point, without values in
  // between.
  bool allNumbers = !isStepped(host, index_);
  for (const AutomationPoint& point : points_) {
    float normalised = 0.0f;
    double number = 0.0;
    if (parseNormalised(point.value, normalised)) {
      numbers_.push_back(normalised);
      allNumbers = false;
    } else {
      allNormalised = false;
      if (!parseNumber(point.value, number)) allNumbers = false;
      // Added even when the text is no number, so that numbers_ keeps the same indexes as points_.
      // Such an entry goes unread, because the mode is then Steps.
      numbers_.push_back(number);
    }
  }
  mode_ = allNormalised ? Mode::Normalised : allNumbers ? Mode::Numbers : Mode::Steps;
  // Every point's value must be one the plug-in takes; try them on the
  // parameter and put the value back.
  AEffect* e = host.effect();
  const float saved = e->getParameter(e, index_);
  for (const AutomationPoint& point : points_) {
    if (!applyValue(host, index_, point.value, error)) {
      e->setParameter(e, index_, saved);
      return false;
    }
  }
  e->setParameter(e, index_, saved);
  // The parameter is back at its old value, so the next apply must send even if the text equals
  // the last one sent.
  sentOnce_ = false;
  return true;
}

std::string ParameterAutomation::valueAt(double seconds) const {
  if (points_.empty()) return std::string();
  size_t next = 0;
  while (next < points_.size() && points_[next].seconds <= seconds) ++next;
  // Before the first point its value already holds; after the last point, that one stays.
  if (next == 0) return points_.front().value;
  if (next == points_.size() || mode_ == Mode::Steps) return points_[next - 1].value;
  const AutomationPoint& a = points_[next - 1];
  const AutomationPoint& b = points_[next];
  // For "0s:-10,2s:+10" at 0.5 s the fraction is 0.25 and the result -10 + 20 * 0.25 = -5. Point b
  // lies strictly after seconds and a does not, so the divisor is positive even where points share
  // a time.
  const double fraction = (seconds - a.seconds) / (b.seconds - a.seconds);
  const double va = numbers_[next - 1];
  const double vb = numbers_[next];
  const double v = va + (vb - va) * fraction;
  char text[64];
  // Written back as text so that it passes through applyValue like a typed value; nine digits are
  // enough to keep a float exact.
  std::snprintf(text, sizeof text, mode_ == Mode::Normalised ? "@%.9g" : "%.9g", v);
  return text;
}

void ParameterAutomation::apply(const PluginHost& host, double seconds) {
  const std::string value = valueAt(seconds);
  if (sentOnce_ && value == lastSent_) return;
  std::string ignored;
  // The message is dropped because resolve has already tried the point values. The text is
  // remembered even if it is refused, so it is not sent again until it changes.
  applyValue(host, index_, value, ignored);
  lastSent_ = value;
  sentOnce_ = true;
}

}  // namespace quillet_cli
