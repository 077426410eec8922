/*
 * Answers a VST 3 host's questions about the module and its single class, and hands out instances
 * of that class. The descriptions draw their names from a short-lived plug-in built for each
 * question, so nothing is cached and the factory stays stateless. getClassInfo is derived from
 * getClassInfo2, which keeps the two descriptions in agreement. createInstance passes ownership to
 * the host through the reference count.
 */
#include "vst3/factory.h"

#include <cstring>
#include <memory>
#include <new>

#include "shell/plugin.h"
#include "vst3/class_identity.h"
#include "vst3/com_plumbing.h"
#include "vst3/vst3_instance.h"

namespace mpc::vst3 {
namespace {

// The array's size is deduced from the field, so each field cuts at its own limit: "abcdef" in a
// field of 4 becomes "abc". The text must not be null.
template <size_t N>
void copyText(char (&field)[N], const char* text) {
  const size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// The class's name and vendor are the plug-in's own, read from a plug-in the
// factory builds for the question (hosts ask while scanning, not while
// playing).
struct ClassNames {
  std::string name;
  std::string vendor;
};

bool readClassNames(ClassNames& names) {
  // An exception must not travel through the interface into the host, so it becomes false here,
  // which the callers report as kOutOfMemory.
  try {
    std::unique_ptr<Plugin> plugin(createPlugin());
    if (plugin == nullptr) return false;
    // Copied into strings of our own, because the plug-in is destroyed on return.
    names.name = plugin->effectName;
    names.vendor = plugin->vendorName;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

::vst3::tresult Factory::queryInterface(const ::vst3::TUID iid, void** object) {
  return queryInterfaces<::vst3::IPluginFactory2, ::vst3::IPluginFactory>(this, iid, object);
}

::vst3::tresult Factory::getFactoryInfo(::vst3::PFactoryInfo* info) {
  if (info == nullptr) return ::vst3::kInvalidArgument;
  ClassNames names;
  if (!readClassNames(names)) return ::vst3::kOutOfMemory;
  // Cleared only once the names are known, so a failure leaves the host's structure untouched;
  // fields not filled below read as zero.
  std::memset(info, 0, sizeof *info);
  copyText(info->vendor, names.vendor.c_str());
  return ::vst3::kResultOk;
}

::vst3::tresult Factory::getClassInfo(int32_t index, ::vst3::PClassInfo* info) {
  // Index 0 is the only valid one, in step with countClasses returning 1.
  if (index != 0 || info == nullptr) return ::vst3::kInvalidArgument;
  ::vst3::PClassInfo2 full;
  const ::vst3::tresult result = getClassInfo2(index, &full);
  if (result != ::vst3::kResultOk) return result;
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->cid, full.cid, sizeof info->cid);
  info->cardinality = full.cardinality;
  copyText(info->category, full.category);
  copyText(info->name, full.name);
  return ::vst3::kResultOk;
}

::vst3::tresult Factory::getClassInfo2(int32_t index, ::vst3::PClassInfo2* info) {
  if (index != 0 || info == nullptr) return ::vst3::kInvalidArgument;
  ClassNames names;
  if (!readClassNames(names)) return ::vst3::kOutOfMemory;
  std::memset(info, 0, sizeof *info);
  // The identifier is raw bytes and may contain zeros, so it is copied whole and not as text.
  std::memcpy(info->cid, kClassId.bytes, sizeof info->cid);
  info->cardinality = ::vst3::PClassInfo::kManyInstances;
  copyText(info->category, kClassCategory);
  copyText(info->name, names.name.c_str());
  copyText(info->subCategories, kSubCategories);
  copyText(info->vendor, names.vendor.c_str());
  copyText(info->version, QUILLET_VERSION);
  copyText(info->sdkVersion, kSdkVersion);
  return ::vst3::kResultOk;
}

::vst3::tresult Factory::createInstance(::vst3::FIDString cid, ::vst3::FIDString iid, void** object) {
  if (object == nullptr) return ::vst3::kInvalidArgument;
  *object = nullptr;
  // An unknown class is refused before an instance is built, with *object already null.
  if (!sameUid(cid, kClassId)) return ::vst3::kNoInterface;
  Vst3Instance* instance = Vst3Instance::create();
  if (instance == nullptr) return ::vst3::kOutOfMemory;
  // The new instance starts with one reference and a successful query adds a second, so the
  // release below leaves the host's one. If the interface is not supported, that release drops the
  // only reference and the instance goes.
  const ::vst3::tresult result = instance->queryInterface(iid, object);
  instance->release();  // the creator's reference: the host holds its own now
  return result;
}

}  // namespace mpc::vst3
