// Whether a database can take the registrations, asked of the engine's
// catalog alone (SQLite's table_info pragma, Firebird's RDB$ tables,
// PostgreSQL's pg_catalog and privilege functions), never of the data
// tables themselves: a user granted only what the statements need may not
// read a table it only inserts into.
#pragma once

#include <stdexcept>

#include "drivers/target_kind.h"
#include "site/finding.h"
#include "site/reference_schema.h"
#include "sql/connection.h"

namespace kovo {

// The database lacks a table, a column or a right the registrations need.
class SchemaProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws SchemaProblem naming the first table that is missing, a column
// that the lookups and the settings read and the table lacks, or a right
// (SELECT, UPDATE, INSERT) that the statements need on a table and the
// connection's user has neither itself, through its role, nor through
// PUBLIC. Columns of the inserted rows are left to the engine, whose
// refusal names them.
void check_issuer_schema(Connection& connection, Engine engine);

// The same for a site's check, every table at once: one finding for each
// table's columns (every column of `reference`, of a type that holds what
// the statements write) and, where the engine has rights, one for its
// rights.
Findings schema_findings(Connection& connection, Engine engine, const std::vector<ReferenceTable>& reference);

}  // namespace kovo
