// One line of a site's check: what was checked, how it stands, and for a
// failure or a warning what to do. Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace kovo {

enum class Verdict { ok, warning, failure };

struct Finding {
  std::string check;   // "table NOTAS", "counter", "DateStyle"
  Verdict verdict = Verdict::ok;
  std::string detail;  // what was found
  std::string action;  // what to do; empty for ok
};

using Findings = std::vector<Finding>;

}  // namespace kovo
