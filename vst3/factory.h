// The module's factory: describes the one class and creates its instances.
// It holds no state, so one constant object serves every host call and
// references are not counted.
#pragma once

#include "vst3/vst3_interfaces.h"

namespace mpc::vst3 {

class Factory final : public ::vst3::IPluginFactory2 {
 public:
  constexpr Factory() = default;

  ::vst3::tresult queryInterface(const ::vst3::TUID iid, void** object) override;
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }

  ::vst3::tresult getFactoryInfo(::vst3::PFactoryInfo* info) override;
  int32_t countClasses() override { return 1; }
  ::vst3::tresult getClassInfo(int32_t index, ::vst3::PClassInfo* info) override;
  ::vst3::tresult createInstance(::vst3::FIDString cid, ::vst3::FIDString iid, void** object) override;
  ::vst3::tresult getClassInfo2(int32_t index, ::vst3::PClassInfo2* info) override;
};

}  // namespace mpc::vst3
