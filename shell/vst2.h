// VST 2 host interface: our own declarations of the records, opcodes and flags
// with the published names and binary layout. Function pointers, the reserved
// fields, `object` and `user` are pointer-sized, so the record is 192 bytes on
// 64-bit targets and 144 bytes on 32-bit ARM.
#pragma once

#include <cstddef>
#include <cstdint>

struct AEffect;

// Calls from the plug-in to the host; the dispatcher type below has the same shape but runs from
// host to plug-in. The opcode decides which arguments count: audioMasterAutomate uses index and
// opt.
typedef intptr_t (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index,
                                        intptr_t value, void* ptr, float opt);
typedef intptr_t (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   int32_t sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         int32_t sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);

constexpr int32_t kEffectMagic = 0x56737450;  // 'VstP'

// Member order and padding are the binary interface. With 8-byte pointers, magic takes 4 bytes
// plus 4 of padding, the four functions end at byte 40, the four counts and flags at 60, and
// resvd1 starts at 64. Inserting or resizing a member moves everything after it.
struct AEffect {
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;
  // Belongs to the host, which can fill it only once it has the record, so a callback made before
  // that finds it unset.
  void* user;
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// The pointer-size test lets each assertion pass on the other target, so one header serves both.
static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "AEffect must have the 64-bit layout");
static_assert(sizeof(void*) != 4 || sizeof(AEffect) == 144, "AEffect must have the 32-bit layout");

// AEffect flags
enum : int32_t {
  effFlagsHasEditor = 1 << 0,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (plug-in side)
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  // The program number travels in value, not in index.
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  // The rate arrives in opt, the block size of the next opcode in value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  // Here ptr is the address of a pointer that receives the chunk, and the result is its size in
  // bytes. The bytes stay in the plug-in's storage, so the host copies them before asking again.
  // effSetChunk takes the size in value and the data in ptr.
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes
enum : int32_t {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  // The result is a VstTimeInfo address cast to an integer, or 0 when the host has none.
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  // Asked by plug-ins of hosts; the plug-in itself never sends these.
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
};

// Answers to audioMasterGetCurrentProcessLevel
enum : int32_t {
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelOffline = 4,
};

enum : int32_t {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
};

enum : int32_t {
  kVstProcessPrecision32 = 0,
  kVstProcessPrecision64 = 1,
};

enum : int32_t {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

// Common prefix of the event records: type tells which one it really is, so check it before
// casting to VstMidiEvent.
struct VstEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

// On 64-bit targets the list starts at byte 16, so five events need 16 + 5 * 8 = 56 bytes, more
// than sizeof gives.
struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[2];  // variable length in practice
};

// The list of a VstEvents record, numEvents entries long, as a pointer: the
// declared array's bound of two must not be indexed past.
inline VstEvent* const* eventList(const VstEvents* events) {
  return reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(events) +
                                            offsetof(VstEvents, events));
}
inline VstEvent** eventList(VstEvents* events) {
  return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(events) + offsetof(VstEvents, events));
}

struct VstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  // Plain char may be signed: a status byte of 0x90 then reads as -112, so convert to uint8_t
  // before comparing or shifting.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// Bits of VstTimeInfo::flags. The Valid bits say which fields hold data, so tempo counts only with
// kVstTempoValid (1024) set.
enum : int32_t {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

enum : int32_t {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
  char label[64];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[8];
  char future[48];
};
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");

// Bits of VstParameterProperties::flags that say which step and range fields apply: minInteger and
// maxInteger count only with kVstParameterUsesIntegerMinMax.
enum : int32_t {
  kVstParameterIsSwitch = 1 << 0,
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
};

struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[64];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[8];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[24];
  char future[16];
};
// Floats take 12 bytes, label 64, the 32-bit integers 20, then 8, 8, 24 and 16, which add up to
// 152 without padding.
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
