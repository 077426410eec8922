#include "lv2/metadata/turtle_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "lv2/bundle_identity.h"
#include "lv2/port_layout.h"

namespace mpc::lv2 {
namespace {

// The project's licence, and where users write to (the packages' Maintainer
// too, from the build's QUILLET_CONTACT_EMAIL).
constexpr const char* kLicenceUri = "http://opensource.org/licenses/isc";
constexpr const char* kContactMailbox = "mailto:" QUILLET_CONTACT_EMAIL;

constexpr const char* kPrefixes[][2] = {
    {"bufsz", "http://lv2plug.in/ns/ext/buf-size#"},
    {"doap", "http://usefulinc.com/ns/doap#"},
    {"foaf", "http://xmlns.com/foaf/0.1/"},
    {"idpy", "http://harrisonconsoles.com/lv2/inlinedisplay#"},
    {"lv2", "http://lv2plug.in/ns/lv2core#"},
    {"opts", "http://lv2plug.in/ns/ext/options#"},
    {"pset", "http://lv2plug.in/ns/ext/presets#"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"state", "http://lv2plug.in/ns/ext/state#"},
    {"units", "http://lv2plug.in/ns/extensions/units#"},
    {"urid", "http://lv2plug.in/ns/ext/urid#"},
};

std::string prefixes() {
  std::string text;
  for (const auto& prefix : kPrefixes) text += std::string("@prefix ") + prefix[0] + ": <" + prefix[1] + "> .\n";
  return text + "\n";
}

std::string uri(const std::string& text) { return "<" + text + ">"; }

// A Turtle string literal.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The shortest text that reads back as the same float, always with a decimal
// point so that Turtle takes it as a decimal, not an integer. Independent of
// the locale and the same on every build.
std::string decimal(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string integer(long value) { return std::to_string(value); }

// Units of the LV2 units vocabulary for the units our parameters carry; any
// other unit is described in place with its symbol.
std::string unitOf(const std::string& unit) {
  static constexpr const char* kKnown[][2] = {
      {"dB", "units:db"}, {"%", "units:pc"}, {"Hz", "units:hz"}, {"kHz", "units:khz"},
      {"ms", "units:ms"}, {"s", "units:s"},
  };
  for (const auto& known : kKnown) {
    if (unit == known[0]) return known[1];
  }
  return "[\n            a units:Unit ;\n            rdfs:label " + quoted(unit) + " ;\n            units:symbol " +
         quoted(unit) + " ;\n            units:render " + quoted("%f " + unit) + "\n        ]";
}

// "Air & Weight" -> "air-weight": the last part of a preset's URI.
std::string slug(const std::string& name) {
  std::string text;
  for (const char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      text += c;
    } else if (c >= 'A' && c <= 'Z') {
      text += static_cast<char>(c - 'A' + 'a');
    } else if (!text.empty() && text.back() != '-') {
      text += '-';
    }
  }
  while (!text.empty() && text.back() == '-') text.pop_back();
  return text;
}

std::string presetUri(const Plugin& plugin, size_t index) {
  // The index keeps two names with the same slug apart.
  return std::string(kPresetUriPrefix) + integer(static_cast<long>(index)) + "-" + slug(plugin.programs[index].name);
}

struct AudioPortText {
  const char* symbol;
  const char* name;
  bool input;
};

constexpr AudioPortText kAudioPorts[kNumAudioPorts] = {
    {"in_l", "In L", true}, {"in_r", "In R", true}, {"out_l", "Out L", false}, {"out_r", "Out R", false}};

std::string audioPort(uint32_t index) {
  const AudioPortText& port = kAudioPorts[index];
  return std::string("        a lv2:AudioPort , ") + (port.input ? "lv2:InputPort" : "lv2:OutputPort") +
         " ;\n        lv2:index " + integer(index) + " ;\n        lv2:symbol " + quoted(port.symbol) +
         " ;\n        lv2:name " + quoted(port.name);
}

std::string controlPort(const Parameter& parameter, int index) {
  std::string text = std::string("        a lv2:ControlPort , ") +
                     (parameter.meter ? "lv2:OutputPort" : "lv2:InputPort") + " ;\n        lv2:index " +
                     integer(portOfParameter(index)) + " ;\n        lv2:symbol " + quoted(parameter.id) +
                     " ;\n        lv2:name " + quoted(parameter.name);
  // Hosts show the plain value, so the port's range is the plain range.
  const float low = std::min(parameter.minimum, parameter.maximum);
  const float high = std::max(parameter.minimum, parameter.maximum);
  switch (parameter.kind) {
    case ParameterKind::Continuous:
      text += " ;\n        lv2:minimum " + decimal(low) + " ;\n        lv2:maximum " + decimal(high);
      if (parameter.logarithmic && low > 0.0f) {
        text += " ;\n        lv2:portProperty <http://lv2plug.in/ns/ext/port-props#logarithmic>";
      }
      break;
    case ParameterKind::Stepped:
      text += " ;\n        lv2:portProperty lv2:integer ;\n        lv2:minimum " + integer(std::lround(low)) +
              " ;\n        lv2:maximum " + integer(std::lround(high));
      break;
    // A switch is a whole number too: 0 or 1.
    case ParameterKind::Switch:
      text += " ;\n        lv2:portProperty lv2:integer , lv2:toggled ;\n        lv2:minimum 0 ;\n"
              "        lv2:maximum 1";
      break;
    case ParameterKind::Choice: {
      const size_t count = parameter.choices.size();
      text += " ;\n        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:minimum 0 ;\n"
              "        lv2:maximum " +
              integer(static_cast<long>(count > 0 ? count - 1 : 0));
      for (size_t k = 0; k < count; ++k) {
        text += std::string(k == 0 ? " ;\n        lv2:scalePoint " : " , ") + "[\n            rdfs:label " +
                quoted(parameter.choices[k]) + " ;\n            rdf:value " + integer(static_cast<long>(k)) +
                "\n        ]";
      }
      break;
    }
  }
  if (!parameter.meter) {
    // Ports of whole numbers say so in their default as well.
    const bool whole = parameter.kind != ParameterKind::Continuous;
    text += " ;\n        lv2:default " +
            (whole ? integer(std::lround(parameter.defaultValue)) : decimal(parameter.defaultValue));
  }
  const std::string& unit = parameter.unitOfPlainValue();
  if (!unit.empty()) text += " ;\n        units:unit " + unitOf(unit);
  return text;
}

// The picture in a mixer strip (Ardour, Mixbus): drawn by the library, and
// redrawn when the host offers to be asked. LV2's own vocabularies do not
// describe the extension, so its two terms are typed here for validators.
std::string inlineDisplayTerms() {
  return "idpy:interface\n    a lv2:ExtensionData .\n\nidpy:queue_draw\n    a lv2:Feature .\n\n";
}

std::string inlineDisplay() {
  return "    lv2:extensionData idpy:interface ;\n    lv2:optionalFeature idpy:queue_draw ;\n";
}

std::string pluginFile(const Plugin& plugin) {
  std::string text = prefixes() + inlineDisplayTerms() + uri(kPluginUri) +
                     "\n    a lv2:Plugin , lv2:EQPlugin , doap:Project ;\n    doap:name " + quoted(plugin.effectName) +
                     " ;\n    doap:license " + uri(kLicenceUri) + " ;\n    doap:maintainer [\n        foaf:name " +
                     quoted(plugin.vendorName) + " ;\n        foaf:mbox " + uri(kContactMailbox) +
                     "\n    ] ;\n"
                     // LV2 reads even minor and micro versions as releases, and a minor
                     // version of 0 as unstable: 2 is this URI's stable line (raised by 2
                     // when ports or features are added), and the micro version, twice the
                     // plug-in's version, grows with every release.
                     "    lv2:minorVersion 2 ;\n    lv2:microVersion " +
                     integer(2L * plugin.version) +
                     " ;\n    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
                     // The block lengths the instance reads from the host's options.
                     "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
                     "    lv2:extensionData state:interface ;\n" +
                     inlineDisplay() + "    lv2:port [\n";
  std::string ports;
  for (uint32_t port = 0; port < kNumAudioPorts; ++port) {
    ports += (ports.empty() ? "" : "\n    ] , [\n") + audioPort(port);
  }
  for (int i = 0; i < plugin.numParameters(); ++i) {
    ports += "\n    ] , [\n" + controlPort(plugin.parameters[static_cast<size_t>(i)], i);
  }
  return text + ports + "\n    ] .\n";
}

std::string manifestFile(const Plugin& plugin) {
  std::string text = prefixes() + uri(kPluginUri) + "\n    a lv2:Plugin ;\n    lv2:binary " + uri(kBinaryName) +
                     " ;\n    rdfs:seeAlso " + uri(kPluginFileName) + " .\n";
  for (size_t i = 0; i < plugin.programs.size(); ++i) {
    text += "\n" + uri(presetUri(plugin, i)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(kPluginUri) +
            " ;\n    rdfs:seeAlso " + uri(kPresetsFileName) + " .\n";
  }
  return text;
}

// A preset holds the program's value of every control input; the meters are
// outputs and belong to no preset.
std::string presetsFile(const Plugin& plugin) {
  std::string text = prefixes();
  for (size_t i = 0; i < plugin.programs.size(); ++i) {
    const Program& program = plugin.programs[i];
    text += uri(presetUri(plugin, i)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(kPluginUri) +
            " ;\n    rdfs:label " + quoted(program.name);
    std::string ports;
    for (size_t k = 0; k < program.values.size() && k < plugin.parameters.size(); ++k) {
      const Parameter& parameter = plugin.parameters[k];
      if (parameter.meter) continue;
      // The program's own plain value: the adapter turns it into the same
      // normalised value as selecting the program does.
      const float plain = program.values[k];
      ports += std::string(ports.empty() ? " ;\n    lv2:port [\n" : " , [\n") + "        lv2:symbol " +
               quoted(parameter.id) + " ;\n        pset:value " + decimal(plain) + "\n    ]";
    }
    text += ports + " .\n\n";
  }
  return text;
}

}  // namespace

BundleFiles describeBundle(const Plugin& plugin) {
  return BundleFiles{manifestFile(plugin), pluginFile(plugin), presetsFile(plugin)};
}

}  // namespace mpc::lv2
