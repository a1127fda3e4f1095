#include "settlement/cupom_insert.h"

#include <string_view>

#include "sql/value_lines.h"

namespace kovo {

void compose_cupom_insert(StatementRunner& runner, std::int32_t idnota, std::int32_t coo,
                          std::int32_t idimpressora) {
  // The fixed lines are one text, joined when compiled.
  constexpr std::string_view head =
      "INSERT INTO CUPOM_NFE (\r\n"
      "CUPOM_NFE_IDNOTA,\r\n"
      "CUPOM_NFE_COO,\r\n"
      "CUPOM_NFE_IDIMPRESSORA)\r\n"
      "VALUES(\r\n";
  runner.clear();
  runner.reserve(head.size() + 3 * kTypicalValueLine);
  runner.add_lines(head);
  ValueLines values(runner);
  values.integer(idnota, ", ");
  values.integer(coo, ", ");
  values.integer(idimpressora, ")");
  values.finish();
}

}  // namespace kovo
