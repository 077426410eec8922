// How hosts know the equaliser: its VST 2 unique identifier, also read by
// quillet, which knows more about this plug-in than the format can say.
#pragma once

#include <cstdint>

namespace quillet {

constexpr int32_t kModelQuilletUniqueId = 0x516C5678;  // 'QlVx'

}  // namespace quillet
