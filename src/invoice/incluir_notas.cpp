// Registers an invoice header: takes the id from the settings counter and
// advances it, puts the Simples Nacional remarks in place, resolves the
// customer and the carrier, writes the NOTAS row and, for a coupon sale,
// the coupon link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "call_frame/call_frame.h"
#include "invoice/header_remarks.h"
#include "invoice/notas_row.h"
#include "invoice/variant_integer.h"
#include "operations.h"
#include "settlement/cupom_insert.h"
#include "sql/database_error.h"
#include "sql/statement_runner.h"
#include "sql/value_reads.h"
#include "talpa_funcs/number_text.h"
#include "talpa_funcs/talpa_funcs.h"

namespace kovo {
namespace {

constexpr std::string_view kSelectSettings =
    "select parametros_ultimoidnota, parametros_tipoempresa, parametros_aliqsn from parametros";
constexpr std::string_view kAdvanceCounter =
    "update parametros set parametros_ultimoidnota = parametros_ultimoidnota+1";

// A lookup by two quoted values: `head` 'first' `middle` 'second', one line.
void compose_lookup(StatementRunner& runner, std::string_view head, std::string_view first,
                    std::string_view middle, std::string_view second) {
  runner.clear();
  runner.reserve(head.size() + middle.size() + detail::quoted_text_capacity(first.size()) +
                 detail::quoted_text_capacity(second.size()) + 2);
  std::string& line = runner.begin_line();
  line += head;
  append_quoted_text(line, first);
  line += middle;
  append_quoted_text(line, second);
  runner.end_line();
}

void compose_customer_lookup(StatementRunner& runner, const NotasArgs& a) {
  compose_lookup(runner, "select clientes_id from clientes where clientes_cnpjcpf = ", a.cnpjcpf,
                 " and clientes_ierg=", a.ierg);
}

void compose_carrier_lookup(StatementRunner& runner, const NotasArgs& a) {
  compose_lookup(runner, "select transportadores_id from  transportadores where transportadores_cnpj = ",
                 a.cnpjtransp, " and transportadores_rg=", a.rgtransp);
}

// The counter as a number: an integer, a float, or a text that holds one.
std::optional<double> counter_number(const Value& value) {
  switch (value.kind) {
    case Value::Kind::Integer:
      return static_cast<double>(value.integer);
    case Value::Kind::Float:
      return value.real;
    case Value::Kind::Text:
      try {
        return read_float(value, "parametros_ultimoidnota");
      } catch (const DatabaseError&) {
        return std::nullopt;
      }
    case Value::Kind::Null:
      break;
  }
  return std::nullopt;
}

// Between the read of the counter and its increment another registration
// may have read the same value (autocommit, or a read-committed engine
// where it committed before our update). Its increment then shows in our
// re-read: the id is refused before anything carries it. Only the re-read
// that the registration makes anyway is used, so the statements stay as
// they are. The re-read is compared with what was read plus one, in the
// engine's own value: a REAL counter of 41.5 gives the id 42 and then
// reads 42.5. The refusal is busy, like an engine's lock or update
// conflict: it comes from others' work at the same moment, and the same
// document, rolled back and run again, may well go through.
void check_counter_advanced_once(std::int32_t id, const Value& read, const Value& reread) {
  const std::optional<double> before = counter_number(read);
  const std::optional<double> after = counter_number(reread);
  const double next = before.value_or(static_cast<double>(id)) + 1;
  if (after && *after == next) return;
  const std::string now = reread.is_null() ? "null" : read_string(reread);
  throw DatabaseError("Invoice id " + std::to_string(id) + " is not free: parametros_ultimoidnota reads " +
                      now + " after the increment, not " + read_string(Value::of_float(next)) +
                      " (another registration ran at the same time)",
                      DatabaseError::Kind::busy);
}

std::int32_t register_header(Connection* conexao, const NotasArgs& a) {
  X87PrecisionGuard guard;
  HeaderValues row;
  row.obs6 = a.obs6;
  row.obs7 = a.obs7;
  std::string credit_remark;  // owns obs6 when the remark replaces it

  {
    StatementRunner lookups(conexao);
    lookups.clear();
    lookups.add(kSelectSettings);
    lookups.open();
    // Converted before anything is written: a null counter fails here.
    const Value counter = lookups.as_variant("parametros_ultimoidnota");
    row.id = variant_to_integer(counter);

    lookups.clear();
    lookups.add(kAdvanceCounter);
    lookups.execute();

    lookups.clear();
    lookups.add(kSelectSettings);
    lookups.open();
    check_counter_advanced_once(row.id, counter, lookups.as_variant("parametros_ultimoidnota"));
    // The remarks come from this result. A failure from here on (a rate
    // that is no number, a credit or a date that cannot be written) leaves
    // the counter advanced: the host's transaction decides what stays.
    if (lookups.as_string("parametros_tipoempresa") == "S") {
      row.obs7 = kSimplesNacionalRemark;
      if (a.consumidorfinal != "0" && a.basecreditoicms > 0) {
        credit_remark = icms_credit_remark(lookups.as_float("parametros_aliqsn"), a.basecreditoicms);
        row.obs6 = credit_remark;
      }
    }

    compose_customer_lookup(lookups, a);
    lookups.open();
    row.customer = lookups.as_integer("CLIENTES_ID");

    if (!a.cnpjtransp.empty()) {
      compose_carrier_lookup(lookups, a);
      lookups.open();
      row.carrier = lookups.as_integer("transportadores_id");
    }
  }

  {
    StatementRunner insert(conexao);
    compose_notas_insert(insert, a, row);
    insert.execute();
  }

  if (a.coo > 0) {
    StatementRunner link(conexao);
    compose_cupom_insert(link, row.id, a.coo, 1);
    link.execute();
  }
  return row.id;
}

}  // namespace

std::int32_t incluir_notas(Connection* conexao, const NotasArgs& args) {
  return run_named_call_frame("incluir_notas", kTagNotas, std::int32_t{-1}, conexao,
                           [&] { return register_header(conexao, args); });
}

}  // namespace kovo
