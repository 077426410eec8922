#include "shell/c_numbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace mpc {
namespace {

// The C locale as an object of its own. glibc hands out its built-in C locale
// here without allocating; should creation fail all the same we fall back to
// the thread's current locale rather than refusing the text.
class CLocale {
 public:
  CLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {}
  ~CLocale() {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(static_cast<locale_t>(0)) {
    if (locale_.get() != static_cast<locale_t>(0)) previous_ = uselocale(locale_.get());
  }
  ~CLocaleScope() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  CLocale locale_;
  locale_t previous_;
};

}  // namespace

bool parseLeadingNumber(const char* text, double& value) {
  if (text == nullptr) return false;
  CLocale c;
  char* end = nullptr;
  double parsed = c.get() != static_cast<locale_t>(0) ? strtod_l(text, &end, c.get())
                                                     : std::strtod(text, &end);
  if (end == text) return false;
  value = parsed;
  return true;
}

void formatFixed(char* buffer, size_t size, int precision, double value) {
  if (buffer == nullptr || size == 0) return;
  CLocaleScope scope;
  std::snprintf(buffer, size, "%.*f", precision, value);
}

}  // namespace mpc
