#include "site/schema_check.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sql/value_reads.h"

namespace kovo {
namespace {

struct Need {
  const char* table;
  std::vector<const char*> rights;   // as GRANT spells them
  std::vector<const char*> columns;  // read by a lookup or the settings
};

// Made at its first use: the library runs no code of its own at load.
const std::vector<Need>& needs() {
  static const std::vector<Need> list = {
    {"PARAMETROS",
     {"SELECT", "UPDATE"},
     {"PARAMETROS_ULTIMOIDNOTA", "PARAMETROS_TIPOEMPRESA", "PARAMETROS_ALIQSN", "PARAMETROS_ALIQPIS",
      "PARAMETROS_ALIQCOFINS"}},
    {"NOTAS", {"INSERT"}, {"NOTAS_ID"}},
    {"ITENSNOTAS", {"INSERT"}, {"ITENSNOTAS_IDNOTA"}},
    {"CONTASNOTAS", {"INSERT"}, {"CONTASNOTAS_IDNOTA"}},
    {"CUPOM_NFE", {"INSERT"}, {"CUPOM_NFE_IDNOTA"}},
    {"CLIENTES", {"SELECT"}, {"CLIENTES_ID", "CLIENTES_CNPJCPF", "CLIENTES_IERG"}},
    {"TRANSPORTADORES", {"SELECT"}, {"TRANSPORTADORES_ID", "TRANSPORTADORES_CNPJ", "TRANSPORTADORES_RG"}},
    {"PRODUTOS", {"SELECT"}, {"PRODUTOS_ID", "PRODUTOS_REFVENDA"}},
  };
  return list;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Each fact is a CASE of 1 or 0, which every engine returns as a number.
std::string fact(const std::string& condition) { return "CASE WHEN " + condition + " THEN 1 ELSE 0 END"; }

// The SQL conditions the catalog answers, per engine. Names are the
// project's own constants, so they go into the texts as they are.
struct Catalog {
  virtual ~Catalog() = default;
  virtual std::string table(const Need& need) const = 0;
  virtual std::string column(const Need& need, const char* column) const = 0;
  virtual std::string right(const Need& need, const char* right) const = 0;
  virtual std::string from() const { return {}; }
  // A query of one row, the column's declared type, or of none when the
  // table lacks the column.
  virtual std::string column_type(const std::string& table, const std::string& column) const = 0;
};

// SQLite has no rights: whoever may open the file may write it.
struct SqliteCatalog final : Catalog {
  std::string table(const Need& need) const override {
    return "EXISTS (SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND upper(name) = '" +
           std::string(need.table) + "')";
  }
  std::string column(const Need& need, const char* column) const override {
    return "EXISTS (SELECT 1 FROM pragma_table_info('" + std::string(need.table) + "') WHERE upper(name) = '" +
           column + "')";
  }
  std::string right(const Need&, const char*) const override { return "1 = 1"; }
  std::string column_type(const std::string& table, const std::string& column) const override {
    return "SELECT type FROM pragma_table_info('" + table + "') WHERE upper(name) = '" + column + "'";
  }
};

// Table-wide or on some column, the user's own, a role's it belongs to, or
// PUBLIC's: any of them lets the statement through.
struct PostgresqlCatalog final : Catalog {
  static std::string oid(const Need& need) { return "to_regclass('" + lower(need.table) + "')"; }
  std::string table(const Need& need) const override { return oid(need) + " IS NOT NULL"; }
  std::string column(const Need& need, const char* column) const override {
    return "EXISTS (SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = " + oid(need) +
           " AND attnum > 0 AND NOT attisdropped AND upper(attname) = '" + column + "')";
  }
  std::string right(const Need& need, const char* right) const override {
    return "has_any_column_privilege(" + oid(need) + ", '" + right + "')";
  }
  std::string column_type(const std::string& table, const std::string& column) const override {
    return "SELECT format_type(atttypid, atttypmod) FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass('" +
           lower(table) + "') AND attnum > 0 AND NOT attisdropped AND upper(attname) = '" + column + "'";
  }
};

// Firebird keeps each grant in RDB$USER_PRIVILEGES: to a user (type 8), to
// a role (type 13, in force when the connection named it), or to PUBLIC.
// The table's owner, the database's owner, SYSDBA and RDB$ADMIN need none.
struct FirebirdCatalog final : Catalog {
  std::string table(const Need& need) const override {
    return "EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + std::string(need.table) + "')";
  }
  std::string column(const Need& need, const char* column) const override {
    return "EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + std::string(need.table) +
           "' AND TRIM(RDB$FIELD_NAME) = '" + column + "')";
  }
  std::string right(const Need& need, const char* right) const override {
    // Built by appending: GCC 12 at -O3 on i686 sees a false overlap
    // (-Wrestrict) in "'" + std::string.
    std::string table(1, '\'');
    table += need.table;
    table += '\'';
    return "CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN'"
           " OR EXISTS (SELECT 1 FROM MON$DATABASE WHERE TRIM(MON$OWNER) = CURRENT_USER)"
           " OR EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " +
           table +
           " AND TRIM(RDB$OWNER_NAME) = CURRENT_USER)"
           " OR EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = " +
           table + " AND RDB$PRIVILEGE = '" + std::string(right, 1) +
           "' AND ((RDB$USER_TYPE = 8 AND TRIM(RDB$USER) IN (CURRENT_USER, 'PUBLIC'))"
           " OR (RDB$USER_TYPE = 13 AND TRIM(RDB$USER) = CURRENT_ROLE)))";
  }
  std::string from() const override { return " FROM RDB$DATABASE"; }
  std::string column_type(const std::string& table, const std::string& column) const override {
    return "SELECT CASE WHEN F.RDB$FIELD_TYPE IN (7, 8, 16) AND F.RDB$FIELD_SCALE < 0 THEN 'NUMERIC(' || "
           "COALESCE(F.RDB$FIELD_PRECISION, 18) || ',' || (0 - F.RDB$FIELD_SCALE) || ')' "
           "ELSE CASE F.RDB$FIELD_TYPE WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 16 THEN 'BIGINT' "
           "WHEN 10 THEN 'FLOAT' WHEN 27 THEN 'DOUBLE PRECISION' WHEN 12 THEN 'DATE' WHEN 13 THEN 'TIME' "
           "WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR(' || F.RDB$CHARACTER_LENGTH || ')' "
           "WHEN 14 THEN 'CHAR(' || F.RDB$CHARACTER_LENGTH || ')' "
           "WHEN 261 THEN CASE F.RDB$FIELD_SUB_TYPE WHEN 1 THEN 'BLOB SUB_TYPE TEXT' ELSE 'BLOB' END "
           "ELSE 'TYPE ' || F.RDB$FIELD_TYPE END END "
           "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
           "WHERE R.RDB$RELATION_NAME = '" + table + "' AND TRIM(R.RDB$FIELD_NAME) = '" + column + "'";
  }
};

bool is_one(const Value& value) {
  return (value.kind == Value::Kind::Integer && value.integer == 1) ||
         (value.kind == Value::Kind::Float && value.real == 1);
}

const Catalog& catalog_of(Engine engine) {
  static const SqliteCatalog sqlite;
  static const FirebirdCatalog firebird;
  static const PostgresqlCatalog postgresql;
  switch (engine) {
    case Engine::Sqlite: return sqlite;
    case Engine::Firebird: return firebird;
    case Engine::Postgresql: break;
  }
  return postgresql;
}

// What the catalog says of one table: whether it is there, and which of
// the columns read and the rights needed it lacks.
struct TableState {
  const Need* need = nullptr;
  bool present = false;
  std::vector<const char*> missing_columns;
  std::vector<const char*> missing_rights;
};

// One round trip per table: whether it is there, then each column and
// each right.
TableState table_state(Connection& connection, const Catalog& catalog, const Need& need) {
  std::string sql = "SELECT " + fact(catalog.table(need));
  for (const char* column : need.columns) sql += ", " + fact(catalog.column(need, column));
  for (const char* right : need.rights) sql += ", " + fact(catalog.right(need, right));
  const auto row = connection.query(sql + catalog.from());
  int index = 0;
  const auto next = [&] { return row->has_row() && is_one(row->column_value(index++)); };
  TableState state;
  state.need = &need;
  state.present = next();
  for (const char* column : need.columns) {
    if (!next()) state.missing_columns.push_back(column);
  }
  for (const char* right : need.rights) {
    if (!next()) state.missing_rights.push_back(right);
  }
  return state;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string grant(const std::vector<const char*>& rights, const char* table) {
  std::string list;
  for (const char* right : rights) list += (list.empty() ? "" : ", ") + std::string(right);
  return "grant " + list + " ON " + table + " to the user or to a role it connects with";
}

}  // namespace

void check_issuer_schema(Connection& connection, Engine engine) {
  const Catalog& catalog = catalog_of(engine);
  for (const Need& need : needs()) {
    const TableState state = table_state(connection, catalog, need);
    if (!state.present) {
      throw SchemaProblem(std::string("not an issuer database: no table ") + need.table +
                          " (create one with `kovolink init`)");
    }
    for (const char* column : state.missing_columns) {
      throw SchemaProblem(std::string("not an issuer database: table ") + need.table + " has no column " + column +
                          " (`kovolink init` makes the tables the registrations use)");
    }
    for (const char* right : state.missing_rights) {
      throw SchemaProblem(std::string("this user may not ") + right + " on " + need.table +
                          ", which the registrations need: grant " + right + " ON " + need.table +
                          " to the user or to a role it connects with");
    }
  }
}

Findings schema_findings(Connection& connection, Engine engine, const std::vector<ReferenceTable>& reference) {
  const Catalog& catalog = catalog_of(engine);
  Findings findings;
  for (const Need& need : needs()) {
    const TableState state = table_state(connection, catalog, need);
    const std::string check = std::string("table ") + need.table;
    if (!state.present) {
      findings.push_back({check, Verdict::failure, "missing",
                          "create it as schema/" + std::string(engine == Engine::Sqlite     ? "sqlite"
                                                               : engine == Engine::Firebird ? "firebird"
                                                                                            : "postgresql") +
                              ".sql has it"});
      continue;
    }
    std::vector<std::string> missing;
    std::vector<std::string> faults;
    std::vector<std::string> narrow;
    const ReferenceTable* table = nullptr;
    for (const ReferenceTable& candidate : reference) {
      if (candidate.name == need.table) table = &candidate;
    }
    std::size_t columns = 0;
    if (table != nullptr) {
      for (const ReferenceColumn& column : table->columns) {
        ++columns;
        const auto row = connection.query(catalog.column_type(need.table, column.name));
        if (!row->has_row()) {
          missing.push_back(column.name);
          continue;
        }
        // SQLite stores any value in any column.
        if (engine == Engine::Sqlite) continue;
        bool shorter = false;
        const std::string fault = type_fault(column.type, column_type(read_string(row->column_value(0))), shorter);
        if (!fault.empty()) (shorter ? narrow : faults).push_back(column.name + " " + fault);
      }
    }
    for (const char* column : state.missing_columns) {
      if (std::find(missing.begin(), missing.end(), column) == missing.end()) missing.push_back(column);
    }
    if (!missing.empty() || !faults.empty()) {
      std::vector<std::string> what;
      if (!missing.empty()) what.push_back("no column " + joined(missing));
      if (!faults.empty()) what.push_back(joined(faults));
      findings.push_back({check, Verdict::failure, joined(what),
                          "add or alter the columns as the reference schema declares them (`kovolink init` "
                          "makes a database with them)"});
    } else if (!narrow.empty()) {
      findings.push_back({check, Verdict::warning, joined(narrow),
                          "a longer text the ERP passes is refused by the engine: widen the column"});
    } else {
      findings.push_back({check, Verdict::ok, std::to_string(columns) + " columns of the types written", ""});
    }
    std::string rights;
    for (const char* right : need.rights) rights += (rights.empty() ? "" : ", ") + std::string(right);
    if (engine == Engine::Sqlite) continue;  // no rights: whoever opens the file may write it
    if (!state.missing_rights.empty()) {
      std::vector<std::string> lacking(state.missing_rights.begin(), state.missing_rights.end());
      findings.push_back({std::string("rights on ") + need.table, Verdict::failure,
                          "this user may not " + joined(lacking) + ", which the registrations need",
                          grant(state.missing_rights, need.table)});
    } else {
      findings.push_back({std::string("rights on ") + need.table, Verdict::ok, rights, ""});
    }
  }
  return findings;
}

}  // namespace kovo
