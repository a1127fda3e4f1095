#include "drivers/utf8_names.h"

#ifndef _WIN32
#include <locale.h>
#endif

namespace kovo::firebird {

#ifdef _WIN32
// The Windows client reads names marked as UTF-8 (firebird_dpb.cpp).
Utf8Names::Utf8Names() = default;
Utf8Names::~Utf8Names() = default;
#else
namespace {

// Made once and never freed: threads may hold it at any time.
locale_t utf8_ctype() {
  static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return made;
}

}  // namespace

Utf8Names::Utf8Names() {
  if (const locale_t utf8 = utf8_ctype()) previous_ = uselocale(utf8);
}

Utf8Names::~Utf8Names() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}
#endif

}  // namespace kovo::firebird
