// The reference counting and interface lookup every VST 3 object of ours
// needs, written once: an object lists the interfaces it implements, and
// queryInterface hands out the matching base pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "vst3/vst3_interfaces.h"

namespace mpc::vst3 {

inline bool sameUid(const char* candidate, const ::vst3::Uid& uid) {
  return candidate != nullptr && std::memcmp(candidate, uid.bytes, sizeof uid.bytes) == 0;
}

// Hosts take and drop references from any thread. A new object starts with
// the one reference its creator hands on.
class ReferenceCount {
 public:
  uint32_t add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count left; the caller deletes the object at 0.
  uint32_t drop() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<uint32_t> count_{1};
};

// queryInterface for an object implementing Interfaces...: FUnknown answers
// with the first of them.
template <class First, class... Rest, class Object>
::vst3::tresult queryInterfaces(Object* self, const char* iid, void** object) {
  if (object == nullptr) return ::vst3::kInvalidArgument;
  void* found = nullptr;
  if (sameUid(iid, ::vst3::FUnknown::iid) || sameUid(iid, First::iid)) {
    found = static_cast<First*>(self);
  } else {
    ((found == nullptr && sameUid(iid, Rest::iid) ? (found = static_cast<Rest*>(self)) : nullptr), ...);
  }
  *object = found;
  if (found == nullptr) return ::vst3::kNoInterface;
  self->addRef();
  return ::vst3::kResultOk;
}

}  // namespace mpc::vst3
