#include "cli/percent_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "talpa_funcs/talpa_funcs.h"

namespace kovo::cli {

std::string percent_text(double rate) {
  if (!std::isfinite(rate)) return general_number_text(rate) + "%";
  char digits[400];  // the longest fixed form of a double is 328 characters
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, rate, std::chars_format::fixed);
  if (error != std::errc{}) return general_number_text(rate) + "%";
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  std::string out;
  if (!text.empty() && text.front() == '-') {
    if (rate != 0) out += '-';  // "-0" is 0
    text.remove_prefix(1);
  }
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  std::string fraction(point < text.size() ? text.substr(point + 1) : std::string_view());
  if (fraction.size() < 2) fraction.append(2 - fraction.size(), '0');
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += '.';
    out += whole[i];
  }
  return out + "," + fraction + "%";
}

}  // namespace kovo::cli
