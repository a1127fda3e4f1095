#include "cli/registration.h"

#include <exception>
#include <string_view>
#include <type_traits>

#include "cli/message_text.h"
#include "conversions/windows1252.h"
#include "trace/output_error.h"
#include "operations.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

// A call of the library that returned its failure result.
struct CallFailed {
  std::string what;
  bool busy = false;
};

// A call's name in a failure: "header", "item 3", "parcela 1"; made only
// when it is shown.
struct CallName {
  std::string_view kind;
  int number = 0;  // 0 for the header

  std::string text() const { return number == 0 ? std::string(kind) : std::string(kind) + " " + std::to_string(number); }
};

// Runs one call of the library and names it in any failure: its failure
// result (the database error it reported) or an exception it let through.
template <typename Call>
auto run(TracingConnection& connection, CallName name, Call&& call) {
  decltype(call()) result{};
  try {
    result = call();
  } catch (const OutputError&) {
    throw;
  } catch (const std::exception& error) {
    throw CallFailed{name.text() + ": " + message_of(error)};
  }
  const bool failed = [&] {
    if constexpr (std::is_same_v<decltype(result), bool>) {
      return !result;
    } else {
      return result == -1;
    }
  }();
  if (failed) {
    const std::string& message = connection.last_error();
    throw CallFailed{name.text() + ": " +
                         (message.empty() ? std::string("database error (see the error report)")
                                          : windows1252_to_utf8(message)),
                     connection.last_error_busy()};
  }
  return result;
}

std::int32_t register_calls(TracingConnection& connection, const Document& document) {
  const std::int32_t id = run(connection, {"header"}, [&] { return incluir_notas(&connection, document.nota); });
  int index = 0;
  for (ItensNotasArgs item : document.itens) {
    item.idnota = id;
    run(connection, {"item", ++index}, [&] { return incluir_itensnotas(&connection, item); });
  }
  index = 0;
  for (ContasNotasArgs parcela : document.parcelas) {
    parcela.idnota = id;
    run(connection, {"parcela", ++index}, [&] { return incluir_contasnotas(&connection, parcela); });
  }
  index = 0;
  for (CupomArgs cupom : document.cupons) {
    cupom.idnota = id;
    run(connection, {"cupom", ++index}, [&] { return incluir_cupom(&connection, cupom); });
  }
  return id;
}

void roll_back(TracingConnection& connection) {
  try {
    if (connection.in_transaction()) connection.rollback();
  } catch (const std::exception& error) {
    throw RollbackFailed(std::string("rollback failed: ") + message_of(error));
  }
}

}  // namespace

Registration register_document(TracingConnection& connection, const Document& document) {
  Registration result;
  connection.forget_error();
  bool begun = false;
  try {
    connection.begin();
    begun = true;
    result.id = register_calls(connection, document);
    try {
      connection.commit();
    } catch (const DatabaseError& error) {
      if (!error.lost()) throw;
      result.outcome_unknown = true;
      result.failure = message_of(error);
      return result;
    }
    result.registered = true;
    return result;
  } catch (const CallFailed& failed) {
    result.failure = failed.what;
    result.busy = failed.busy;
  } catch (const DatabaseError& error) {
    // begin or commit itself.
    result.failure = message_of(error);
    result.busy = error.busy();
    result.busy_at_begin = result.busy && !begun;
  } catch (const OutputError&) {
    roll_back(connection);
    throw;
  } catch (const std::exception& error) {
    result.failure = message_of(error);
  }
  result.id = -1;
  result.lost = connection.connection_lost();
  if (result.lost) {
    // The server ended the transaction with the connection; a rollback
    // would only fail again, or be taken for one that worked.
    try {
      if (connection.in_transaction()) connection.rollback();
    } catch (const std::exception&) {
    }
    return result;
  }
  roll_back(connection);
  return result;
}

Registration rehearse_document(TracingConnection& connection, const Document& document) {
  Registration result;
  connection.forget_error();
  try {
    connection.begin();
    result.id = register_calls(connection, document);
  } catch (const CallFailed& failed) {
    result.failure = failed.what;
    result.id = -1;
  } catch (const DatabaseError& error) {
    result.failure = error.what();
    result.id = -1;
  }
  roll_back(connection);
  return result;
}

}  // namespace kovo
