// One plug-in instance as a VST 3 host sees it: a single object that is the
// component, its audio processor and its own edit controller, around one
// mpc::Plugin. Host controls, audio and saved state all read and write the
// plug-in's one parameter store, so what the host shows is what is heard and
// what is saved, whichever face of the object the host used.
//
// Parameters keep their index as identifier. Switches and choices are lists
// whose steps are the plug-in's positions; a value between two steps is
// stored as the position the model plays. The plug-in's bypass switch
// (Power) is the host's bypass parameter: its value is 1 - Power, since the
// host's 1 means bypassed. Meters are read-only parameters sent to the host as
// output parameter changes. The factory programs form the root unit's program
// list, chosen through a program-change parameter.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/plugin.h"
#include "vst3/com_plumbing.h"
#include "vst3/vst3_interfaces.h"

namespace mpc::vst3 {

class Vst3Instance final : public ::vst3::IComponent,
                           public ::vst3::IAudioProcessor,
                           public ::vst3::IEditController,
                           public ::vst3::IUnitInfo {
 public:
  // Null when the plug-in cannot be built (out of memory). The caller holds
  // the one reference.
  static Vst3Instance* create() noexcept;

  // FUnknown, for every face.
  ::vst3::tresult queryInterface(const ::vst3::TUID iid, void** object) override;
  uint32_t addRef() override;
  uint32_t release() override;

  // IPluginBase, for both the component and the controller.
  ::vst3::tresult initialize(::vst3::FUnknown* context) override;
  ::vst3::tresult terminate() override;

  // IComponent. getState and setState serve the controller too: its state is
  // the component's, since both are one store.
  ::vst3::tresult getControllerClassId(::vst3::TUID classId) override;
  ::vst3::tresult setIoMode(int32_t mode) override;
  int32_t getBusCount(::vst3::MediaType type, ::vst3::BusDirection dir) override;
  ::vst3::tresult getBusInfo(::vst3::MediaType type, ::vst3::BusDirection dir, int32_t index,
                             ::vst3::BusInfo& bus) override;
  ::vst3::tresult getRoutingInfo(::vst3::RoutingInfo& inInfo, ::vst3::RoutingInfo& outInfo) override;
  ::vst3::tresult activateBus(::vst3::MediaType type, ::vst3::BusDirection dir, int32_t index,
                              ::vst3::TBool state) override;
  ::vst3::tresult setActive(::vst3::TBool state) override;
  ::vst3::tresult setState(::vst3::IBStream* state) override;
  ::vst3::tresult getState(::vst3::IBStream* state) override;

  // IAudioProcessor.
  ::vst3::tresult setBusArrangements(::vst3::SpeakerArrangement* inputs, int32_t numIns,
                                     ::vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
  ::vst3::tresult getBusArrangement(::vst3::BusDirection dir, int32_t index,
                                    ::vst3::SpeakerArrangement& arrangement) override;
  ::vst3::tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
  uint32_t getLatencySamples() override;
  ::vst3::tresult setupProcessing(::vst3::ProcessSetup& setup) override;
  ::vst3::tresult setProcessing(::vst3::TBool state) override;
  ::vst3::tresult process(::vst3::ProcessData& data) override;
  uint32_t getTailSamples() override;

  // IEditController.
  ::vst3::tresult setComponentState(::vst3::IBStream* state) override;
  int32_t getParameterCount() override;
  ::vst3::tresult getParameterInfo(int32_t paramIndex, ::vst3::ParameterInfo& info) override;
  ::vst3::tresult getParamStringByValue(::vst3::ParamID id, ::vst3::ParamValue valueNormalized,
                                        ::vst3::String128 string) override;
  ::vst3::tresult getParamValueByString(::vst3::ParamID id, ::vst3::TChar* string,
                                        ::vst3::ParamValue& valueNormalized) override;
  ::vst3::ParamValue normalizedParamToPlain(::vst3::ParamID id, ::vst3::ParamValue valueNormalized) override;
  ::vst3::ParamValue plainParamToNormalized(::vst3::ParamID id, ::vst3::ParamValue plainValue) override;
  ::vst3::ParamValue getParamNormalized(::vst3::ParamID id) override;
  ::vst3::tresult setParamNormalized(::vst3::ParamID id, ::vst3::ParamValue value) override;
  ::vst3::tresult setComponentHandler(::vst3::IComponentHandler* handler) override;
  ::vst3::IPlugView* createView(::vst3::FIDString name) override;

  // IUnitInfo: one unit, holding the factory programs' list.
  int32_t getUnitCount() override;
  ::vst3::tresult getUnitInfo(int32_t unitIndex, ::vst3::UnitInfo& info) override;
  int32_t getProgramListCount() override;
  ::vst3::tresult getProgramListInfo(int32_t listIndex, ::vst3::ProgramListInfo& info) override;
  ::vst3::tresult getProgramName(::vst3::ProgramListID listId, int32_t programIndex,
                                 ::vst3::String128 name) override;
  ::vst3::tresult getProgramInfo(::vst3::ProgramListID listId, int32_t programIndex, const char* attributeId,
                                 ::vst3::String128 attributeValue) override;
  ::vst3::tresult hasProgramPitchNames(::vst3::ProgramListID listId, int32_t programIndex) override;
  ::vst3::tresult getProgramPitchName(::vst3::ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                      ::vst3::String128 name) override;
  ::vst3::UnitID getSelectedUnit() override;
  ::vst3::tresult selectUnit(::vst3::UnitID unitId) override;
  ::vst3::tresult getUnitByBus(::vst3::MediaType type, ::vst3::BusDirection dir, int32_t busIndex,
                               int32_t channel, ::vst3::UnitID& unitId) override;
  ::vst3::tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, ::vst3::IBStream* data) override;

 private:
  explicit Vst3Instance(std::unique_ptr<Plugin> plugin);
  ~Vst3Instance();

  // What a parameter identifier names.
  bool isParameter(::vst3::ParamID id) const { return id < static_cast<::vst3::ParamID>(plugin_->numParameters()); }
  bool isControl(::vst3::ParamID id) const;
  int32_t numPrograms() const { return static_cast<int32_t>(plugin_->programs.size()); }
  // Steps of a switch or choice (positions - 1); 0 for a continuous value.
  int32_t stepCount(int index) const;
  // The store's value of a host value: the played position of a list, the
  // inverse for the bypass; NaN when the value names no setting.
  float storeValue(int index, double hostValue) const;
  double hostValue(int index, float storeValue) const;
  // The program a host value of the program-change parameter selects.
  int32_t programOf(double hostValue) const;

  // A host value taken, from whichever thread: a control, or a program
  // (true when a program was selected).
  bool takeValue(::vst3::ParamID id, double value);
  // Audio thread: the block in slices at the input changes' offsets.
  void processSlices(::vst3::ProcessData& data, int32_t frames, float* const* inputs, float* const* outputs);
  void sendOutputChanges(::vst3::IParameterChanges* changes, bool everyControl);

  ReferenceCount references_;
  std::unique_ptr<Plugin> plugin_;
  // A value the controller took, as the echo the host may send again in the
  // next block's changes (Ardour sets both): one per parameter, the program
  // last; NaN when there is none. Written by the host's thread, taken by the
  // audio thread.
  std::atomic<float>& echoOf(::vst3::ParamID id);
  bool isEcho(::vst3::IParamValueQueue& queue);
  std::unique_ptr<std::atomic<float>[]> echoes_;
  // Set when the controller took a program: the next block sends every
  // control, so that the host's controls follow.
  std::atomic<bool> announceControls_{false};
  // The meter values last sent to the host, one per parameter (audio thread).
  std::vector<float> sentMeters_;
};

}  // namespace mpc::vst3
