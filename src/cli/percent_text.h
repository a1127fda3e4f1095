// A rate as the tool shows it to its Brazilian users: a percentage with a
// decimal comma, "." between thousands and at least two decimals, never an
// exponent: 2.5 -> "2,50%", 0.65 -> "0,65%", 1234.5 -> "1.234,50%",
// 1e-7 -> "0,0000001%". The digits are the shortest that read back as the
// same double, from the project's own code, whatever the C locale.
#pragma once

#include <string>

namespace kovo::cli {

std::string percent_text(double rate);

}  // namespace kovo::cli
