// Statement texts read back from what a client sent over the wire, as the
// latency relay recorded it.
#pragma once

#include <string>
#include <vector>

namespace kovo::test {

struct WireStatement {
  enum class Kind { Prepare, ExecuteImmediate };
  Kind kind;
  std::string text;
};

// The texts of the DSQL prepares and execute-immediates in a Firebird
// client's stream (protocol 13 and later, not encrypted), in order. Every
// packet of that protocol is made of 4-byte units, so the operations are
// looked for at 4-byte boundaries: op, transaction, statement, dialect 3,
// then the text as a counted string.
std::vector<WireStatement> firebird_statements(const std::string& stream);

// The texts of the simple queries ('Q' messages) in a PostgreSQL client's
// stream, in order.
std::vector<std::string> postgresql_queries(const std::string& stream);

}  // namespace kovo::test
