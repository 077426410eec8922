/*
 * Converts between UTF-8 strings and the fixed 128-unit UTF-16 fields of VST 3, going through one
 * code point at a time. Malformed input does not stop a conversion: it becomes U+FFFD and reading
 * goes on. Text too long for a field is cut between code points, and the terminator has its place
 * in the 128 units.
 */
#include "vst3/text16.h"

#include <cstdint>

namespace mpc::vst3 {
namespace {

constexpr size_t kUnits = 128;
constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at text[i], advancing i; a malformed sequence
// gives the replacement character.
char32_t nextCodePoint(const std::string& text, size_t& i) {
  // Needs i inside the text. At least this byte is consumed, so the caller's loop always moves
  // forward.
  const auto lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead >= 0xF8) return kReplacement;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  char32_t code = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks a sequence is not consumed but read afresh next time: C3 41 gives the
    // replacement and then A.
    if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  }
  return code > 0x10FFFF ? kReplacement : code;
}

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void toString128(const std::string& utf8, ::vst3::String128 out) {
  size_t used = 0;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t code = nextCodePoint(utf8, i);
    if (code < 0x10000) {
      if (used + 1 >= kUnits) break;
      out[used++] = static_cast<char16_t>(code);
    } else {
      // A pair needs two units plus the terminator, so at 126 used units it is dropped whole, not
      // split into a lone half.
      if (used + 2 >= kUnits) break;
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
      out[used++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[used++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  out[used] = 0;
}

std::string fromString128(const ::vst3::TChar* utf16) {
  std::string out;
  if (utf16 == nullptr) return out;
  // Stops after 128 units even when the field has no terminator.
  for (size_t i = 0; i < kUnits && utf16[i] != 0; ++i) {
    char32_t code = utf16[i];
    // The bound on i + 1 keeps a high half in the last unit from reading past the field; it falls
    // to the next branch as unpaired.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < kUnits && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
      // The increment consumes the low half too, so the loop does not meet it again as a stray.
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = kReplacement;
    }
    appendUtf8(out, code);
  }
  return out;
}

}  // namespace mpc::vst3
