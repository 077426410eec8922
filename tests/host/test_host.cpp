/*
 * Logs each callback from the plug-in before answering it from values the test has set, so opcodes
 * answered with 0 are logged too.
 */
#include "tests/host/test_host.h"

namespace testhost {

void HostInstance::setTimeInfo(const VstTimeInfo* info) {
  hasTimeInfo_ = info != nullptr;
  if (info != nullptr) timeInfo_ = *info;
}

std::vector<HostCall> HostInstance::callsWith(int32_t opcode) const {
  std::vector<HostCall> found;
  for (const HostCall& call : calls) {
    if (call.opcode == opcode) found.push_back(call);
  }
  return found;
}

intptr_t HostInstance::answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                              void* ptr, float opt) {
  calls.push_back(HostCall{effect != nullptr, opcode, index, value, ptr != nullptr, opt});
  switch (opcode) {
    case audioMasterVersion:
      return versionAnswer;
    case audioMasterGetTime:
      // Points into this object, not at a copy: a later setTimeInfo with non-null info changes
      // what a kept pointer reads.
      return hasTimeInfo_ ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
    default:
      return 0;
  }
}

}  // namespace testhost
