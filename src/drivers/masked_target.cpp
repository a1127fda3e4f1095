#include "drivers/masked_target.h"

namespace kovo {

namespace {

constexpr std::string_view kMask = "***";

// "a=1&password=x&b=2" -> "a=1&password=***&b=2".
void append_masked_options(std::string& out, std::string_view options) {
  while (true) {
    const std::size_t amp = options.find('&');
    const std::string_view pair = options.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == "password") {
      out.append(pair.substr(0, eq + 1)).append(kMask);
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos) return;
    out += '&';
    options.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string masked_target(std::string_view target) {
  std::string out;
  std::size_t rest = 0;  // where the text after the user information starts
  if (const std::size_t scheme_end = target.find("://"); scheme_end != std::string_view::npos) {
    // The user information ends at an '@' and its password starts at the
    // first ':'. A password may hold an unescaped '@', '/', '?' or ':', so
    // the last '@' of the whole text is taken: masking too much is
    // harmless, too little is not.
    const std::size_t from = scheme_end + 3;
    const std::size_t at = target.rfind('@');
    const std::size_t colon = at == std::string_view::npos || at < from ? std::string_view::npos
                                                                        : target.substr(from, at - from).find(':');
    if (colon != std::string_view::npos) {
      out.append(target.substr(0, from + colon + 1)).append(kMask);
      rest = at;
    }
  }
  const std::size_t question = target.find('?', rest);
  out.append(target.substr(rest, question - rest));
  if (question != std::string_view::npos) {
    out += '?';
    append_masked_options(out, target.substr(question + 1));
  }
  return out;
}

}  // namespace kovo
