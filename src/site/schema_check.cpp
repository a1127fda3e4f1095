#include "site/schema_check.h"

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

const Need kNeeds[] = {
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

}  // namespace

void check_issuer_schema(Connection& connection, Engine engine) {
  const Catalog& catalog = catalog_of(engine);
  for (const Need& need : kNeeds) {
    // One round trip per table: whether it is there, then each column and
    // each right.
    std::string sql = "SELECT " + fact(catalog.table(need));
    for (const char* column : need.columns) sql += ", " + fact(catalog.column(need, column));
    for (const char* right : need.rights) sql += ", " + fact(catalog.right(need, right));
    const auto row = connection.query(sql + catalog.from());
    int index = 0;
    const auto next = [&] { return row->has_row() && is_one(row->column_value(index++)); };
    if (!next()) {
      throw SchemaProblem(std::string("not an issuer database: no table ") + need.table +
                           " (create one with `kovolink init`)");
    }
    for (const char* column : need.columns) {
      if (!next()) {
        throw SchemaProblem(std::string("not an issuer database: table ") + need.table + " has no column " +
                             column + " (`kovolink init` makes the tables the registrations use)");
      }
    }
    for (const char* right : need.rights) {
      if (!next()) {
        throw SchemaProblem(std::string("this user may not ") + right + " on " + need.table +
                             ", which the registrations need: grant " + right + " ON " + need.table +
                             " to the user or to a role it connects with");
      }
    }
  }
}

}  // namespace kovo
