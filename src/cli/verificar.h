// `kovolink verificar TARGET`: whether this workstation's connection can
// register invoices in a site's database, one line per check, nothing
// written that stays.
#pragma once

#include <string>
#include <vector>

namespace kovo::cli {

int run_verificar(const std::vector<std::string>& args);

}  // namespace kovo::cli
