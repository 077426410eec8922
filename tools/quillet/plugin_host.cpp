/*
 * Finds a plug-in file, opens it as a library and hosts one instance of it at a time. load must
 * succeed before the calls that reach the plug-in, and reopen swaps the instance while keeping the
 * library. After that start sends rate and block size and switches the plug-in on, process renders
 * blocks and moves a sample position on, and stop switches it off. The plug-in's own questions
 * arrive in answer, which reads that same rate, block size and position, so the transport it sees
 * follows the audio rendered.
 */
#include "tools/quillet/plugin_host.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillet_cli {
namespace {

bool isFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". The root
// is its own parent, so climbing past it is harmless.
std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string findDefaultPlugin() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  // readlink writes no terminating zero, so the path is built from the returned length. A failure
  // gives -1, and both searches relative to the program are then skipped.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (length > 0) {
    std::string directory = directoryOf(std::string(buffer.data(), static_cast<size_t>(length)));
    // For /b/tools/quillet/quillet this tries /b/tools/quillet, /b/tools and /b, nearest first.
    for (int level = 0; level < 3; ++level) {
      const std::string candidate = directory + "/" + QUILLET_PLUGIN_FILE_NAME;
      if (isFile(candidate)) return candidate;
      directory = directoryOf(directory);
    }
  }
  // An installed quillet uses the installed plug-in: beside it in the same
  // prefix (bin/../lib/vst), then where Linux hosts look for VST 2 plug-ins.
  std::vector<std::string> folders;
  if (length > 0) {
    // Two steps up from the file: /usr/bin/quillet gives /usr, hence /usr/lib/vst.
    folders.push_back(directoryOf(directoryOf(std::string(buffer.data(), static_cast<size_t>(length)))) + "/lib/vst");
  }
  for (const char* variable : {"LXVST_PATH", "VST_PATH"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    const std::string list = value;
    size_t start = 0;
    // Empty entries are skipped, so "a::b" adds a and b. The last entry sets start to one past the
    // size, which ends the loop.
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.vst");
  folders.push_back("/usr/local/lib/vst");
  folders.push_back("/usr/lib/vst");
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + QUILLET_PLUGIN_FILE_NAME;
    if (isFile(candidate)) return candidate;
  }
  return std::string();
}

// Closing here, in the body, happens while library_ and the other members still exist, so the
// instance goes before the library it came from.
PluginHost::~PluginHost() { closeInstance(); }

bool PluginHost::load(const std::string& path) {
  path_ = path;
  if (!isFile(path)) {
    error_ = "cannot read " + path;
    return false;
  }
  library_ = std::make_unique<vsthost::PluginLibrary>(path);
  if (!library_->isOpen()) {
    error_ = library_->error();
    return false;
  }
  return createInstance();
}

// Needs library_ from an earlier load, since createInstance dereferences it unchecked. Parameter
// changes made to the old instance are not carried over.
bool PluginHost::reopen() {
  closeInstance();
  return createInstance();
}

bool PluginHost::createInstance() {
  if (!library_->isLoaded()) {
    error_ = path_ + " exports no VSTPluginMain: not a VST 2 plug-in";
    return false;
  }
  if (open(library_->entry()) == nullptr) {
    error_ = "VSTPluginMain of " + path_ + " refused to create the plug-in";
    return false;
  }
  // A non-null result from open is not enough: effect() must also yield a record before anything
  // is dispatched to it.
  if (effect() == nullptr) {
    error_ = path_ + ": the plug-in's record has no VST magic";
    return false;
  }
  dispatch(effOpen);
  running_ = false;
  samplePosition_ = 0.0;
  return true;
}

void PluginHost::closeInstance() {
  // Without an instance there is nothing to close, as after a failed load.
  if (effect() == nullptr) return;
  if (running_) stop();
  close();
}

std::string PluginHost::programName(int32_t index) const {
  char buffer[512] = {};
  if (dispatch(effGetProgramNameIndexed, index, 0, buffer) == 0) return std::string();
  // The forced last zero bounds the string even if the plug-in fills the whole buffer.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

void PluginHost::start(double sampleRate, int32_t blockSize) {
  // Stored before the first dispatch, because the plug-in may ask for either value through answer
  // while it handles these calls.
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  dispatch(effSetBlockSize, 0, blockSize);
  dispatch(effMainsChanged, 0, 1);
  running_ = true;
  samplePosition_ = 0.0;
}

void PluginHost::stop() {
  if (!running_) return;
  dispatch(effMainsChanged, 0, 0);
  running_ = false;
}

// Prefers processReplacing when the plug-in also sets its flag, then process, then an unflagged
// processReplacing. The position moves on after the call, so a plug-in asking for the time within
// a block gets that block's first frame.
void PluginHost::process(float** inputs, float** outputs, int32_t frames) {
  AEffect* plugin = effect();
  if (plugin->processReplacing != nullptr && (plugin->flags & effFlagsCanReplacing) != 0) {
    processReplacing(inputs, outputs, frames);
  } else if (plugin->process != nullptr) {
    // process adds to what the outputs already hold, so old samples would otherwise be mixed into
    // the block.
    for (int32_t c = 0; c < plugin->numOutputs; ++c) std::memset(outputs[c], 0, sizeof(float) * frames);
    plugin->process(plugin, inputs, outputs, frames);
  } else if (plugin->processReplacing != nullptr) {
    processReplacing(inputs, outputs, frames);
  }
  samplePosition_ += frames;
}

intptr_t PluginHost::answer(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetTime: {
      // A playing transport at 120 beats per minute in 4/4, counted from the
      // first frame rendered.
      timeInfo_ = VstTimeInfo{};
      timeInfo_.samplePos = samplePosition_;
      timeInfo_.sampleRate = sampleRate_;
      timeInfo_.tempo = 120.0;
      // 120 beats per minute are 2 quarter notes a second. At 44100 Hz, sample 110250 is 2.5 s, so
      // ppqPos is 5.0; 5.0 / 4 cut to 1 puts the bar start at 4.0.
      timeInfo_.ppqPos = samplePosition_ / sampleRate_ * 2.0;
      timeInfo_.barStartPos = static_cast<double>(static_cast<int64_t>(timeInfo_.ppqPos / 4.0)) * 4.0;
      timeInfo_.timeSigNumerator = 4;
      timeInfo_.timeSigDenominator = 4;
      timeInfo_.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                        kVstTimeSigValid;
      // The plug-in reads the record after this call returns, so it lives in a member and not on
      // the stack. The next request overwrites it.
      return reinterpret_cast<intptr_t>(&timeInfo_);
    }
    case audioMasterGetSampleRate:
      return static_cast<intptr_t>(sampleRate_);
    case audioMasterGetBlockSize:
      return blockSize_;
    case audioMasterGetCurrentProcessLevel:
      return kVstProcessLevelOffline;
    case audioMasterGetVendorString:
      return vsthost::answerText(ptr, "Lantern Audio");
    case audioMasterGetProductString:
      return vsthost::answerText(ptr, "quillet");
    case audioMasterGetVendorVersion:
      return 1;
    default:
      // Automation reports, idle requests and capability questions need no answer offline.
      return 0;
  }
}

}  // namespace quillet_cli
