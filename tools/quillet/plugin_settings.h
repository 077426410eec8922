// Settings as a user gives them on the command line: a program by name or
// number, parameter values by the parameter's name and a text the plug-in
// reads itself (effString2Parameter), and automation over time. Everything
// goes through the VST 2 interface, so any plug-in can be driven this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/quillet/plugin_host.h"

namespace quillet_cli {

// "Name=text" (the plug-in parses the text) or "Name=@0.25" (a normalised
// value 0..1 set directly, for plug-ins that read no texts).
struct Setting {
  std::string parameter;
  std::string value;
};

struct AutomationPoint {
  double seconds = 0.0;
  std::string value;
};

// "Name=0s:-10,2s:+10": values at points in time, in rising time order.
struct Automation {
  std::string parameter;
  std::vector<AutomationPoint> points;
};

struct SettingsGroup {
  std::string title;    // --curve LABEL; empty: made from the settings
  std::string program;  // name or number; empty keeps the plug-in's start state
  std::vector<Setting> settings;
  std::vector<Automation> automations;

  bool empty() const { return title.empty() && program.empty() && settings.empty() && automations.empty(); }
  // "Snare Crack, HF Gain=+3" for legends and messages.
  std::string label() const;
};

// Parsers for the option texts; false with a message on a malformed text.
bool parseSetting(const std::string& text, Setting& setting, std::string& error);
bool parseAutomation(const std::string& text, Automation& automation, std::string& error);

// Parameter by its name (exact, then ignoring letter case); -1 with a message
// that lists the names.
int32_t findParameter(const PluginHost& host, const std::string& name, std::string& error);
// Program by name (exact, then ignoring case) or by number; -1 with a message.
int32_t findProgram(const PluginHost& host, const std::string& spec, std::string& error);
// Steps between the positions of a stepped parameter, 1 to 128, read from
// its properties: an integer range, or a float step that divides 0..1 into
// whole positions (the same step large and small); 0 for anything else.
int32_t positionSteps(const VstParameterProperties& properties);
// The display texts a stepped parameter can show, in order (empty for a
// continuous one). Leaves the parameter's value as it was.
std::vector<std::string> parameterChoices(const PluginHost& host, int32_t index);

// One value into one parameter; false with a message naming the parameter,
// the text and, for stepped parameters, the texts it takes.
bool applyValue(const PluginHost& host, int32_t index, const std::string& value, std::string& error);

// Program first, then every setting in order, then every automation at time 0.
bool applySettings(const PluginHost& host, const SettingsGroup& group, std::string& error);

// Automation of one parameter resolved against the plug-in.
class ParameterAutomation {
 public:
  // False with a message when the parameter or a point value is unknown to the plug-in.
  bool resolve(const PluginHost& host, const Automation& automation, std::string& error);
  // The parameter's value at this time, sent when it differs from the last one sent.
  void apply(const PluginHost& host, double seconds);
  // The value sent at this time: "@x" for normalised, a number or a point's text.
  std::string valueAt(double seconds) const;

 private:
  enum class Mode { Steps, Numbers, Normalised };
  int32_t index_ = -1;
  Mode mode_ = Mode::Steps;
  std::vector<AutomationPoint> points_;
  std::vector<double> numbers_;
  std::string lastSent_;
  bool sentOnce_ = false;
};

}  // namespace quillet_cli
