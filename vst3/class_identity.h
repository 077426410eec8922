// The names under which VST 3 hosts know the plug-in. Hosts store the class
// identifier and the parameter identifiers in sessions, so they never change.
#pragma once

#include "vst3/vst3_interfaces.h"

namespace mpc::vst3 {

// One class: the component is also its own edit controller.
inline constexpr ::vst3::Uid kClassId = ::vst3::makeUid(0x5174A2E1, 0x3B8C4D6F, 0x9E0A7C15, 0x6D2B8F43);
inline constexpr const char* kClassCategory = "Audio Module Class";
inline constexpr const char* kSubCategories = "Fx|EQ";
// The interface version the declarations follow.
inline constexpr const char* kSdkVersion = "VST 3.7.7";

// The plug-in's parameters keep their index as identifier; the program list's
// change parameter follows them.
inline constexpr ::vst3::ParamID kProgramChangeId = 1000;
inline constexpr ::vst3::ProgramListID kFactoryProgramListId = 1;

}  // namespace mpc::vst3
