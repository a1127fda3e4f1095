// Links an invoice to a fiscal-printer coupon.
#include "call_frame/call_frame.h"
#include "talpa_funcs/extended.h"
#include "operations.h"
#include "settlement/cupom_insert.h"
#include "sql/statement_runner.h"

namespace kovo {

bool incluir_cupom(Connection* conexao, const CupomArgs& args) {
  return run_named_call_frame("incluir_cupom", kTagQuorbis, false, conexao, [&] {
    X87PrecisionGuard guard;
    StatementRunner insert(conexao);
    compose_cupom_insert(insert, args.idnota, args.coo, args.idimpressora);
    insert.execute();
    return true;
  });
}

}  // namespace kovo
