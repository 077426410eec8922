#include "tools/quillet/command_line.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quillet_cli {
namespace {

bool isCommand(const std::string& word) {
  return word == "info" || word == "render" || word == "response" || word == "demo" || word == "signal";
}

bool parseInteger(const std::string& text, long minimum, long maximum, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && value >= minimum && value <= maximum;
}

bool parsePositive(const std::string& text, double maximum, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(value) && value > 0.0 && value <= maximum;
}

// A response's curve begins at each --curve and at each --program that does not
// follow its own --curve; settings before the first one make a curve of their own.
SettingsGroup& newCurve(CommandLine& line, bool forProgram) {
  const SettingsGroup& current = line.groups.back();
  const bool onlyTitled = current.program.empty() && current.settings.empty() && current.automations.empty();
  if (!(forProgram ? onlyTitled : current.empty())) line.groups.push_back(SettingsGroup{});
  return line.groups.back();
}

}  // namespace

void printUsage(std::FILE* out) {
  std::fprintf(out,
"usage: quillet COMMAND [options]\n"
"\n"
"A command-line VST 2 host. It loads a Linux VST 2 plug-in through\n"
"VSTPluginMain: Model Quillet EQ (%s) by default, any other with --plugin.\n"
"\n"
"commands\n"
"  info              the plug-in's record, parameters (name, unit, display text,\n"
"                    value, properties), programs, pins and capability answers\n"
"  render IN OUT     runs an audio file through the plug-in. IN: any file that\n"
"                    libsndfile reads (WAV, FLAC, AIFF, ...), mono or stereo, at\n"
"                    the rate it has. OUT: .wav or .aiff (32-bit float unless\n"
"                    --pcm) or .flac (24-bit)\n"
"  response          measures the magnitude response of one or more settings\n"
"                    through the plug-in; writes CSV and a PNG plot (20 Hz to\n"
"                    20 kHz) and prints a short table\n"
"  demo OUTDIR       makes a demonstration signal (drums, bass and chords),\n"
"                    renders it through every program of the plug-in into\n"
"                    OUTDIR/<program>.wav and plots all programs' responses in\n"
"                    OUTDIR/programs.png\n"
"  signal OUT        writes the demonstration signal alone\n"
"\n"
"options\n"
"  --plugin PATH     the plug-in library to load\n"
"  --program P       a program by name (\"Snare Crack\") or number (3)\n"
"  --set NAME=VALUE  a parameter by its name, the value as text that the\n"
"                    plug-in reads itself (effString2Parameter): --set \"HF Gain=+3\"\n"
"                    --set \"HF Freq=10 kHz\". VALUE @x sets the normalised value x\n"
"                    (0..1) directly: --set \"HF Gain=@0.65\"\n"
"  --automate NAME=T:V,T:V,...   (render) moves a parameter over time: points\n"
"                    of time (0s, 1.5s, 250ms) and value, in time order, e.g.\n"
"                    --automate \"HF Gain=0s:-10,2s:+10\". Before the first point\n"
"                    the first value holds, after the last the last. Between\n"
"                    points a continuous parameter whose values are numbers\n"
"                    moves linearly in its plain value (sent as text); values\n"
"                    given as @x move linearly in normalised value; switches,\n"
"                    choices and other texts step at each point. The value is\n"
"                    computed at the first frame of every block and sent when it\n"
"                    changed: --block sets the time resolution, the plug-in\n"
"                    smooths its own controls between blocks\n"
"  --block N         frames per processReplacing call (default 512, 1..65536)\n"
"  --tail            (render) add the plug-in's tail (effGetTailSize, at most\n"
"                    10 s) after the input\n"
"  --pcm 16|24       (render) write integer samples instead of float\n"
"  --rate HZ         (response, demo, signal) sample rate, default 48000\n"
"  --curve LABEL     (response) starts a curve without a program; each\n"
"                    --program also starts one; --set options after it belong\n"
"                    to it\n"
"  --csv FILE, --png FILE   (response) outputs, default response.csv and\n"
"                    response.png\n"
"  --seconds S       (signal, demo) length of the demonstration signal, default 8\n"
"  --channels 1|2    (signal) mono (the two channels mixed) or stereo, default 2\n"
"  --quiet           no progress bar and no summary\n"
"\n"
"examples\n"
"  quillet render mix.wav bright.wav --program \"Air & Weight\" --set \"HF Gain=+6\"\n"
"  quillet render loop.flac sweep.wav --automate \"HF Gain=0s:-10,4s:+10\" --block 64\n"
"  quillet response --program Flat --program Telephone --png tel.png --csv tel.csv\n"
"  quillet demo out/\n",
               QUILLET_PLUGIN_FILE_NAME);
}

bool parseCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
  if (argc < 2) {
    error = "no command given";
    return false;
  }
  line.command = argv[1];
  if (!isCommand(line.command)) {
    error = "unknown command \"" + line.command + "\"";
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    std::string value;
    const bool isOption = option.size() > 2 && option.compare(0, 2, "--") == 0;
    if (!isOption) {
      line.arguments.push_back(option);
      continue;
    }
    const size_t equals = option.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= argc) {
        error = option + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    if (option == "--tail" || option == "--quiet") {
      (option == "--tail" ? line.tail : line.quiet) = true;
      continue;
    }
    if (!takeValue()) return false;
    long number = 0;
    if (option == "--plugin") {
      line.plugin = value;
    } else if (option == "--program") {
      newCurve(line, true).program = value;
    } else if (option == "--curve") {
      newCurve(line, false).title = value;
    } else if (option == "--set") {
      Setting setting;
      if (!parseSetting(value, setting, error)) return false;
      line.groups.back().settings.push_back(setting);
    } else if (option == "--automate") {
      Automation automation;
      if (!parseAutomation(value, automation, error)) return false;
      line.groups.back().automations.push_back(automation);
    } else if (option == "--block") {
      if (!parseInteger(value, 1, 65536, number)) {
        error = "--block takes a frame count from 1 to 65536";
        return false;
      }
      line.blockSize = static_cast<int32_t>(number);
    } else if (option == "--pcm") {
      if (value != "16" && value != "24") {
        error = "--pcm takes 16 or 24";
        return false;
      }
      line.format = value == "16" ? SampleFormat::Pcm16 : SampleFormat::Pcm24;
    } else if (option == "--rate") {
      if (!parsePositive(value, 768000.0, line.sampleRate) || line.sampleRate < 1000.0) {
        error = "--rate takes a sample rate in Hz from 1000 to 768000";
        return false;
      }
    } else if (option == "--seconds") {
      if (!parsePositive(value, 3600.0, line.seconds)) {
        error = "--seconds takes a length from 0 to 3600";
        return false;
      }
    } else if (option == "--channels") {
      if (value != "1" && value != "2") {
        error = "--channels takes 1 or 2";
        return false;
      }
      line.channels = value == "1" ? 1 : 2;
    } else if (option == "--csv") {
      line.csvPath = value;
    } else if (option == "--png") {
      line.pngPath = value;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  return true;
}

}  // namespace quillet_cli
