// VST 3 host interface: our own declarations of the interfaces, records and
// constants the plug-in uses, with the published names, identifiers and
// binary layout. Each interface is a C++ class of pure virtual functions, so
// that the compiler lays out its table of functions as the published
// interface orders them (FUnknown's queryInterface, addRef, release first);
// no interface has a destructor, which would add slots. On Linux the calling
// convention is the platform's default, results are the non-COM values and an
// identifier's 16 bytes are its four 32-bit words in big-endian order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char*;
using TUID = char[16];
using ParamID = uint32_t;
using ParamValue = double;
using UnitID = int32_t;
using ProgramListID = int32_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using SpeakerArrangement = uint64_t;

// Success is zero and kResultFalse is 1, so a result used directly as a condition reads backwards:
// compare it with kResultTrue or kResultOk, which are the same value. Among the failures only
// kNoInterface is negative, so a "less than zero" test would miss the others.
enum : tresult {
  kNoInterface = -1,
  kResultOk = 0,
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};

// An interface or class identifier as the 16 bytes hosts compare.
struct Uid {
  // Wrapped in a struct because a bare array can't be returned from makeUid. The bytes are
  // unsigned while TUID is plain char, so compare the two with memcmp over 16 bytes or cast first.
  uint8_t bytes[16];
};

// Writes each word's most significant byte first by shifting, so the result doesn't depend on the
// machine's own byte order. For IBStream the first word 0xC3BF6EA2 becomes the bytes C3 BF 6E A2.
constexpr Uid makeUid(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t words[4] = {a, b, c, d};
  // The empty braces matter: before C++20 a constexpr function can't contain an uninitialised
  // variable.
  Uid uid{};
  for (int w = 0; w < 4; ++w) {
    // With w = 1 and i = 2 this fills byte 6 with the second word shifted right by 8; for
    // 0x30994752 that is 0x47.
    for (int i = 0; i < 4; ++i) uid.bytes[w * 4 + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
  }
  return uid;
}

// With no virtual destructor here, an object must not be deleted through an interface pointer; its
// lifetime ends through release. An implementation that inherits several interfaces holds several
// FUnknown bases, so a cast to FUnknown has to name the path it takes.
class FUnknown {
 public:
  // Every interface declares its own iid, which hides the inherited one. One that left it out
  // would silently answer to its base's identifier.
  static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  // The array parameter decays to a pointer, so sizeof on it gives the pointer's size; a
  // comparison must state the 16 bytes itself.
  virtual tresult queryInterface(const TUID iid, void** object) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;
};

// Streams --------------------------------------------------------------------

enum : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
  // The buffer isn't const even though it is the source of the data, so a caller holding const
  // bytes has to cast. Adding const would still call the right slot, but implementations written
  // against this signature would no longer override it.
  virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
  virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult tell(int64_t* pos) = 0;
};

// Factory --------------------------------------------------------------------

struct PFactoryInfo {
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};

// The text fields have fixed sizes and must keep room for the terminating zero: a name has at most
// 63 characters. The cid is 16 raw bytes, not text.
struct PClassInfo {
  enum : int32_t { kManyInstances = 0x7FFFFFFF };
  TUID cid;
  int32_t cardinality;
  char category[32];
  char name[64];
};

// The first four fields repeat PClassInfo at the same offsets and end at byte 116, a multiple of
// 4, so classFlags follows without padding.
struct PClassInfo2 {
  TUID cid;
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

class IPluginFactory : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32_t countClasses() = 0;
  virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
  // Both identifiers are typed as strings but carry 16 raw bytes that may include zeros.
  // FUnknown's begins with one, so strcmp or strlen would stop at once; compare with memcmp.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;
};

// Extends the older factory by one slot after its seven, so the same object serves callers that
// know only IPluginFactory.
class IPluginFactory2 : public IPluginFactory {
 public:
  static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

// Identifiers of interfaces hosts ask for and this plug-in answers "no
// interface": named so that the test host can ask for them too.
inline constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Component ------------------------------------------------------------------

class IPluginBase : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

// These enums are unscoped so that their values convert implicitly to the int32_t aliases used in
// the records and signatures.
enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
enum BusFlags : uint32_t { kDefaultActive = 1 << 0 };

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32_t channelCount;
  String128 name;
  int32_t busType;
  uint32_t flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32_t busIndex;
  int32_t channel;
};

// setState and getState have the same signatures as in IEditController. A class inheriting both
// interfaces overrides each pair with a single body, and so can't tell from the call which role
// the host meant.
class IComponent : public IPluginBase {
 public:
  static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(int32_t mode) = 0;
  virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
};

// Audio processor ------------------------------------------------------------

inline constexpr SpeakerArrangement kSpeakerStereo = 0x3;  // left | right

// The size agreed here decides which member of the union in AudioBusBuffers holds the channel
// pointers.
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  double sampleRate;
};

class IParamValueQueue : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
  virtual ParamID getParameterId() = 0;
  virtual int32_t getPointCount() = 0;
  virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
  virtual int32_t getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32_t index) = 0;
  // The id is passed by reference, which is a pointer in the binary call. Taking it by value would
  // look equivalent but break calls across the plug-in boundary.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
};

// The 4-byte count is followed by 4 bytes of padding, because silenceFlags aligns to 8. Each bit
// of silenceFlags stands for one channel, so 0x3 marks both channels of a stereo bus as silent.
struct AudioBusBuffers {
  int32_t numChannels;
  uint64_t silenceFlags;
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

class IEventList;      // never read: the plug-in takes no events
struct ProcessContext;  // never read: the equaliser needs no transport

// numInputs and numOutputs count buses, not channels: one stereo input gives numInputs 1 and
// inputs[0].numChannels 2. The five integers take 20 bytes, so on a 64-bit platform the first
// pointer sits at 24.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

inline constexpr uint32_t kNoTail = 0;

// Derives from FUnknown rather than IPluginBase, so it has no initialize or terminate of its own;
// an object offering both this and IComponent is set up through the latter.
class IAudioProcessor : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                     int32_t numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) = 0;
  virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
  virtual uint32_t getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32_t getTailSamples() = 0;
};

// Edit controller ------------------------------------------------------------

inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

struct ParameterInfo {
  // The values are single bits to be combined: a program list parameter would carry
  // kIsProgramChange and kIsList, 0x8008.
  enum ParameterFlags : int32_t {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32_t stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32_t flags;
};

enum RestartFlags : int32_t { kParamValuesChanged = 1 << 2 };

// Calls here run from the controller to the host, the reverse of IEditController. An edit is
// bracketed: beginEdit, any number of performEdit calls, then endEdit for the same id.
class IComponentHandler : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32_t flags) = 0;
};

class IPlugView;  // never created: hosts draw their own controls

class IEditController : public IPluginBase {
 public:
  static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
  // Receives the state the component wrote with its own getState, so both sides must agree on that
  // format; setState below is for the controller's own data.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32_t getParameterCount() = 0;
  virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
  // The string parameter is really a pointer to 128 UTF-16 units, terminator included, so its
  // capacity can't be taken with sizeof.
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

// Units and program lists ----------------------------------------------------

inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
// Equal to kNoParentUnitId, and both aliases are int32_t, so the compiler won't notice if the two
// are swapped.
inline constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32_t programCount;
};

class IUnitInfo : public FUnknown {
 public:
  static constexpr Uid iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
  virtual int32_t getUnitCount() = 0;
  virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
  virtual int32_t getProgramListCount() = 0;
  virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
  virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                 String128 attributeValue) = 0;
  // The answer is a tresult: yes is kResultTrue, which is zero.
  virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
  virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                      String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unitId) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                               UnitID& unitId) = 0;
  virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
};

// The published layouts, checked where they are easy to get wrong.
static_assert(sizeof(PClassInfo2) == 16 + 4 + 32 + 64 + 4 + 128 + 64 * 3, "PClassInfo2 layout");
// 4 bytes of id, three strings of 256 and 4 of stepCount make 776, already a multiple of 8, so the
// double needs no padding.
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo layout");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers layout");
// Three integers end at 12 and the double is aligned up to 16. On 32-bit x86 Linux, where a double
// in a struct aligns to 4, the offset would be 12 and the build would stop here.
static_assert(offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");

}  // namespace vst3
