// Registers one instalment of an invoice.
#include <string_view>

#include "call_frame/call_frame.h"
#include "talpa_funcs/extended.h"
#include "operations.h"
#include "sql/value_lines.h"
#include "sql/statement_runner.h"

namespace kovo {

bool incluir_contasnotas(Connection* conexao, const ContasNotasArgs& args) {
  return run_named_call_frame("incluir_contasnotas", kTagQuorbis, false, conexao, [&] {
    X87PrecisionGuard guard;
    StatementRunner insert(conexao);
    // The fixed lines up to VALUES( are one text, joined when compiled.
    constexpr std::string_view head =
        "INSERT INTO CONTASNOTAS\r\n"
        "(\r\n"
        "CONTASNOTAS_IDNOTA,\r\n"
        "CONTASNOTAS_PARCELA,\r\n"
        "CONTASNOTAS_DATAVC,\r\n"
        "CONTASNOTAS_VALOR)\r\n"
        "VALUES(\r\n";
    compose_row_insert(insert, head, 4, [&](ValueLines& values) {
      values.integer(args.idnota, ",");
      values.integer(args.parcela, ",");
      values.date(args.datavc, ",");
      values.amount(args.valor, "");
    });
    insert.execute();
    return true;
  });
}

}  // namespace kovo
