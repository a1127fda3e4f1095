// One document, one transaction: the header, then its items, instalments
// and extra coupon links with the id the header returned; commit when every
// call succeeded, roll back otherwise.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/documents.h"
#include "trace/tracing_connection.h"

namespace kovo {

struct Registration {
  bool registered = false;
  std::int32_t id = -1;  // the invoice id, when registered
  std::string failure;   // which call failed and why, when not
  bool busy = false;     // it failed on other connections' locks or updates
  bool busy_at_begin = false;  // ... at its begin: the lock wait ran out
  bool lost = false;     // the connection is gone: nothing more can run on it
  // The connection broke at the commit, before its answer came: `id` may
  // or may not be stored, and nothing was rolled back.
  bool outcome_unknown = false;
};

// The transaction could not be ended: the connection is in an unknown
// state and nothing more may be written on it.
class RollbackFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Registers `document` in its own transaction. A database error or any
// other failure of a call rolls the whole document back; a commit whose
// connection broke is returned with outcome_unknown. Throws
// RollbackFailed when even the rollback fails, and OutputError (after the
// rollback) when the trace cannot be written.
Registration register_document(TracingConnection& connection, const Document& document);

// Registers `document` in a transaction that is then rolled back, whatever
// happened: every statement meets the real schema, triggers included, and
// nothing stays. Its id on success; its failure otherwise.
Registration rehearse_document(TracingConnection& connection, const Document& document);

}  // namespace kovo
