/*
 * Turns argv into a CommandLine, or prints help, the version or an error and gives an exit status
 * instead. parseCommandLine() declares the commands with CLI11, and small helpers add the options
 * that several commands share, so that these read the same everywhere. Most options write straight
 * into the caller's CommandLine, while --program, --curve, --set and --automate run callbacks
 * during parsing that fill its groups in the order typed. IN, OUT and OUTDIR pass through two
 * local strings and are copied to the arguments once parsing has succeeded.
 */
#include "tools/quillet/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

namespace quillet_cli {
namespace {

// A response's curve begins at each --curve and at each --program that does not
// follow its own --curve; settings before the first one make a curve of their own.
SettingsGroup& newCurve(CommandLine& line, bool forProgram) {
  // The list must not be empty here; CommandLine starts with one group and nothing in this file
  // removes any. The reference is not used after push_back(), which may move the groups.
  const SettingsGroup& current = line.groups.back();
  const bool onlyTitled = current.program.empty() && current.settings.empty() && current.automations.empty();
  // With "--curve A --program Flat --program Telephone", Flat joins the group titled A, as that
  // has nothing but its title, and Telephone starts a second group. With "--set X=1 --program
  // Flat", the setting already fills the first group, so Flat starts another.
  if (!(forProgram ? onlyTitled : current.empty())) line.groups.push_back(SettingsGroup{});
  return line.groups.back();
}

// The yes/no words a switch option takes after "=": --tail=no. Anything else
// is refused rather than guessed.
const std::vector<std::string> kBooleanWords{"yes", "no", "on", "off", "true", "false", "1", "0"};

// A switch: given alone it means yes.
void addSwitch(CLI::App& command, const std::string& names, bool& value, const std::string& description) {
  // The words are matched in any case, and when a switch is repeated the last one counts: "--tail
  // --tail=no" means no. The validator's empty description keeps the list of words out of the help
  // text.
  command.add_flag(names, value, description)
      ->check(CLI::IsMember(kBooleanWords, CLI::ignore_case).description(""))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Options that go to the groups in the order they are given, which CLI11
// keeps by running each one's callback as it is read.
void addSettings(CLI::App& command, CommandLine& line, bool withCurves, bool withAutomation) {
  command.add_option_function<std::vector<std::string>>(
             "--program",
             [&line](const std::vector<std::string>& values) {
               // May add a group, so later --set and --automate options land in the one this
               // program belongs to.
               for (const std::string& value : values) newCurve(line, true).program = value;
             },
             "a program by name (\"Snare Crack\") or number (3)" +
                 std::string(withCurves ? "; each --program starts a curve" : ""))
      ->type_name("P")
      ->trigger_on_parse();
  // Asked for by response alone; in other commands --curve is an unknown option and parsing
  // refuses it.
  if (withCurves) {
    command.add_option_function<std::vector<std::string>>(
               "--curve",
               [&line](const std::vector<std::string>& values) {
                 for (const std::string& value : values) newCurve(line, false).title = value;
               },
               "starts a curve without a program; --set options after it belong to it")
        ->type_name("LABEL")
        ->trigger_on_parse();
  }
  command.add_option_function<std::vector<std::string>>(
             "--set",
             [&line](const std::vector<std::string>& values) {
               for (const std::string& value : values) {
                 Setting setting;
                 std::string error;
                 // ValidationError is a ParseError, so throwing it from the callback ends in the
                 // catch of parseCommandLine(), which prints the message and returns 2.
                 if (!parseSetting(value, setting, error)) throw CLI::ValidationError("--set", error);
                 // Goes to the newest group, which is why the callbacks must run as the options
                 // are read: run later, every setting would end up in the last group.
                 line.groups.back().settings.push_back(setting);
               }
             },
             "a parameter by its name and a value as the plug-in shows it (\"HF Gain=+3\", \"HF Freq=10 kHz\"), "
             "or @ and a normalised value (\"HF Gain=@0.65\")")
      ->type_name("NAME=VALUE")
      ->trigger_on_parse();
  // Asked for by render alone, the one command that takes points in time.
  if (withAutomation) {
    command.add_option_function<std::vector<std::string>>(
               "--automate",
               [&line](const std::vector<std::string>& values) {
                 for (const std::string& value : values) {
                   Automation automation;
                   std::string error;
                   if (!parseAutomation(value, automation, error)) throw CLI::ValidationError("--automate", error);
                   line.groups.back().automations.push_back(automation);
                 }
               },
               "moves a parameter through points of time and value (\"HF Gain=0s:-10,2s:+10\"); numbers "
               "glide between points, switches and choices step")
        ->type_name("NAME=T:V,...")
        ->trigger_on_parse();
  }
}

void addPlugin(CLI::App& command, CommandLine& line) {
  command.add_option("--plugin", line.plugin, "the VST 2 plug-in library to load (default: Model Quillet EQ)")
      ->type_name("PATH");
}

void addBlock(CLI::App& command, CommandLine& line) {
  // The default stated in the help is plain text; the value itself is the initialiser in
  // CommandLine, so the two have to be changed together. The same goes for --rate and --seconds.
  // The range includes both ends, and its lower one matters: a block size of 0 would keep
  // BlockRenderer::processAll() from advancing.
  command.add_option("--block", line.blockSize, "frames per processReplacing call (default 512)")
      ->type_name("N")
      ->check(CLI::Range(1, 65536));
}

void addRate(CLI::App& command, CommandLine& line) {
  command.add_option("--rate", line.sampleRate, "sample rate in Hz (default 48000)")
      ->type_name("HZ")
      ->check(CLI::Range(1000.0, 768000.0));
}

void addSeconds(CLI::App& command, CommandLine& line) {
  command.add_option("--seconds", line.seconds, "length of the demonstration signal (default 8)")
      ->type_name("S")
      ->check(CLI::Range(0.001, 3600.0));
}

void addPcm(CLI::App& command, CommandLine& line) {
  // The check runs before the callback, so anything that is not 16 can only be 24 there. Without
  // the option the format stays Float32, which AudioWriter::open() turns into 24-bit for FLAC.
  command
      .add_option_function<int>(
          "--pcm", [&line](int bits) { line.format = bits == 16 ? SampleFormat::Pcm16 : SampleFormat::Pcm24; },
          "write integer samples (WAV, AIFF) instead of 32-bit float")
      ->type_name("16|24")
      ->check(CLI::IsMember({16, 24}));
}

void addOutputSwitches(CLI::App& command, CommandLine& line) {
  addSwitch(command, "-f,--force", line.force, "replace outputs that exist (never an input)");
  addSwitch(command, "-q,--quiet", line.quiet, "no progress bar and no summary");
}

// Every command's help in one text, laid out for help2man, which makes the
// manual page from it: the overview, then a heading "NAME command:" per
// command with its usage, its arguments and options as indented items and
// its examples.
std::string manualText(CLI::App& app) {
  // The overview's examples go last, after the commands.
  const std::string examples = app.get_footer();
  // help() prints the footer too, so it is emptied for that one call and put back afterwards.
  app.footer(std::string());
  std::string text = app.help() + "\n";
  app.footer(examples);
  // The const reference selects the overload of get_subcommands() that takes a filter on const
  // commands. An empty filter lists every declared command; a call without a filter would list
  // just those parsed, and nothing has been parsed at this point.
  const CLI::App& program = app;
  for (const CLI::App* command : program.get_subcommands(std::function<bool(const CLI::App*)>())) {
    text += "\n" + command->get_name() + " command:\n";
    std::istringstream lines(command->help("quillet"));
    for (std::string line; std::getline(lines, line);) {
      // Group labels would become headings of their own; the per-command
      // help options are the program's.
      if (line == "Arguments:" || line == "Options:" || line == "Example:" || line == "Examples:") continue;
      if (line.find("--help") != std::string::npos) continue;
      // The rest indented, so that it reads as the heading's body.
      text += (line.empty() || line[0] == ' ' ? "" : "  ") + line + "\n";
    }
  }
  return text + "\n" + examples + "\n";
}

}  // namespace

std::string versionText() { return std::string("quillet ") + QUILLET_VERSION + " (" + QUILLET_ARCHITECTURE + ")"; }

int parseCommandLine(int argc, char** argv, CommandLine& line) {
  CLI::App app(std::string("quillet, a command-line VST 2 host. It loads a Linux VST 2 plug-in through "
                           "VSTPluginMain: Model Quillet EQ (") +
                   QUILLET_PLUGIN_FILE_NAME + ") by default, any other with --plugin.",
               "quillet");
  // Set before the commands are added, because a new subcommand copies its parent's help option.
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", versionText(), "print the version and architecture and exit");
  // Subcommands share this formatter, so the labels hold in their help as well. The empty
  // "REQUIRED" drops that word after required arguments.
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Subcommands", "Commands");
  app.get_formatter()->label("Positionals", "Arguments");
  app.get_formatter()->label("REQUIRED", "");
  // Exactly one command must be given; the lookup of the command's name after parsing relies on
  // it.
  app.require_subcommand(1);
  app.footer(
      "Run quillet COMMAND --help for a command's options.\n\n"
      "Examples:\n"
      "  quillet render mix.wav bright.wav --program \"Air & Weight\" --set \"HF Gain=+6\"\n"
      "  quillet response --program Flat --program Telephone --png tel.png --csv tel.csv\n"
      "  quillet demo out/");

  CLI::App* info = app.add_subcommand("info", "the plug-in's record, parameters, programs, pins and capabilities");
  // Fills the same field as --plugin, so loadPlugin() need not know which way the path was given.
  info->add_option("PLUGIN", line.plugin, "the plug-in library (as --plugin)")->type_name("");
  addPlugin(*info, line);
  addSettings(*info, line, false, false);
  // Each command sets a footer of its own, as it would otherwise inherit the program's with the
  // general examples.
  info->footer("Example:\n  quillet info --program Telephone");

  CLI::App* render = app.add_subcommand("render", "runs an audio file through the plug-in");
  // The file arguments, in their order, whatever options come between them.
  std::string first, second;
  render->add_option("IN", first, "any file libsndfile reads (WAV, FLAC, AIFF, ...), mono or stereo")
      ->type_name("")
      ->required();
  render->add_option("OUT", second, ".wav or .aiff (32-bit float unless --pcm) or .flac (24-bit)")
      ->type_name("")
      ->required();
  addPlugin(*render, line);
  addSettings(*render, line, false, true);
  addBlock(*render, line);
  addSwitch(*render, "--tail", line.tail, "add the plug-in's tail (at most 10 s) after the input");
  addPcm(*render, line);
  addOutputSwitches(*render, line);
  render->footer(
      "Examples:\n"
      "  quillet render mix.wav bright.wav --program \"Snare Crack\" --set \"HF Gain=+3\"\n"
      "  quillet render loop.flac sweep.wav --automate \"HF Gain=0s:-10,4s:+10\" --block 64");

  CLI::App* response = app.add_subcommand(
      "response", "measures magnitude responses through the plug-in: CSV, a PNG plot and a short table");
  addPlugin(*response, line);
  addSettings(*response, line, true, false);
  addBlock(*response, line);
  addRate(*response, line);
  response->add_option("--csv", line.csvPath, "the CSV output (default response.csv)")->type_name("FILE");
  response->add_option("--png", line.pngPath, "the PNG output (default response.png)")->type_name("FILE");
  addOutputSwitches(*response, line);
  response->footer("Example:\n  quillet response --program Flat --program Telephone --png tel.png --csv tel.csv");

  CLI::App* demo = app.add_subcommand(
      "demo", "renders a demonstration signal through every program into OUTDIR and plots their responses");
  demo->add_option("OUTDIR", first, "the folder to write into (made if missing)")->type_name("")->required();
  addPlugin(*demo, line);
  addBlock(*demo, line);
  addRate(*demo, line);
  addSeconds(*demo, line);
  addOutputSwitches(*demo, line);
  demo->footer("Example:\n  quillet demo out/");

  CLI::App* signal = app.add_subcommand("signal", "writes the demonstration signal (drums, bass and chords)");
  signal->add_option("OUT", first, ".wav, .aiff or .flac")->type_name("")->required();
  addRate(*signal, line);
  addSeconds(*signal, line);
  signal->add_option("--channels", line.channels, "1 (the two channels mixed) or 2 (default)")
      ->check(CLI::IsMember({1, 2}));
  addPcm(*signal, line);
  addOutputSwitches(*signal, line);
  signal->footer("Example:\n  quillet signal drums.wav --seconds 2");

  // Handled before parsing because --help-all is not declared as an option. It works only as the
  // sole argument, and by now all commands exist for manualText() to list.
  if (argc == 2 && std::strcmp(argv[1], "--help-all") == 0) {
    std::fputs(manualText(app).c_str(), stdout);
    return 0;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive as exceptions too. exit() prints the text or the error and
    // returns 0 for those requests; CLI11's various error codes all become 2.
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  // Without a filter, get_subcommands() returns the commands found on the command line.
  line.command = app.get_subcommands().front()->get_name();
  // Keeps typed order and skips what the command did not fill: "render a.wav b.wav" gives two
  // arguments, "demo out/" one, and info none.
  for (const std::string* argument : {&first, &second}) {
    if (!argument->empty()) line.arguments.push_back(*argument);
  }
  return -1;
}

}  // namespace quillet_cli
