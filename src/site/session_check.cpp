#include "drivers/session_rules.h"
#include "site/site_checks.h"
#include "sql/value_reads.h"

namespace kovo {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The first value of a one-row query, as text; empty for NULL or no row.
std::string value_of(Connection& connection, const std::string& sql) {
  const auto row = connection.query(sql);
  if (!row->has_row()) return {};
  const Value value = row->column_value(0);
  return value.is_null() ? std::string() : trimmed(read_string(value));
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

Finding encoding_finding(const std::string& check, const std::string& encoding) {
  switch (session_rules::database_encoding(encoding)) {
    case session_rules::Encoding::every_byte:
      return {check, Verdict::ok, encoding + ": every Windows-1252 byte kept as written", ""};
    case session_rules::Encoding::converted:
      return {check, Verdict::warning,
              encoding + ": the texts are converted from Windows-1252, and the five bytes it leaves undefined "
                         "(0x81, 0x8D, 0x8F, 0x90, 0x9D) are refused",
              "nothing to do unless the ERP's texts hold those bytes; a database in WIN1252 keeps every byte"};
    case session_rules::Encoding::loses_characters: break;
  }
  return {check, Verdict::failure,
          encoding + " cannot hold every Windows-1252 character: texts with the others are refused",
          "move the issuer's tables to a database in WIN1252 (or UTF8)"};
}

Findings postgresql_session(Connection& connection) {
  Findings findings;
  for (const session_rules::Setting& setting : session_rules::kPostgresql) {
    const std::string shown = value_of(connection, "SHOW " + std::string(setting.name));
    const std::string check(setting.name);
    if (same_text(shown, setting.value)) {
      findings.push_back({check, Verdict::ok, shown, ""});
    } else {
      findings.push_back({check, Verdict::failure,
                          "the session has " + shown + " where the statements need " + std::string(setting.value),
                          "something between this program and the server undoes the session's SET (a connection "
                          "pooler in transaction mode): connect to the server itself, or set it for the user: "
                          "ALTER ROLE name SET " +
                              check + " = '" + std::string(setting.value) + "'"});
    }
  }
  const std::string wait = value_of(connection, "SHOW lock_timeout");
  if (wait == "0") {
    findings.push_back({"lock_timeout", Verdict::warning, "0: a statement waits without limit for another "
                        "connection's lock", "give --lock-wait SECONDS (the tool waits 10 s by default)"});
  } else {
    findings.push_back({"lock_timeout", Verdict::ok, wait + ": a statement waits that long for another connection's "
                        "lock, then the document is tried again", ""});
  }
  findings.push_back(encoding_finding(
      "database encoding",
      value_of(connection, "SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()")));
  return findings;
}

Findings firebird_session(Connection& connection) {
  Findings findings;
  std::string database_set = value_of(connection, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
  if (database_set.empty()) database_set = "NONE";
  findings.push_back(encoding_finding("database character set", database_set));
  const std::string connection_set = value_of(
      connection,
      "SELECT C.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C ON "
      "C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  if (same_text(connection_set, session_rules::kFirebirdCharacterSet)) {
    findings.push_back({"connection character set", Verdict::ok, connection_set, ""});
  } else {
    findings.push_back({"connection character set", Verdict::failure,
                        (connection_set.empty() ? std::string("unknown") : connection_set) + " where the texts are " +
                            std::string(session_rules::kFirebirdCharacterSet),
                        "the client library did not take the connection's character set: install a Firebird "
                        "client of version 3 or later"});
  }
  const std::string dialect = value_of(connection, "SELECT MON$SQL_DIALECT FROM MON$DATABASE");
  if (dialect == std::to_string(session_rules::kFirebirdDialect)) {
    findings.push_back({"dialect", Verdict::ok, dialect, ""});
  } else {
    findings.push_back({"dialect", Verdict::failure,
                        "the database is of SQL dialect " + dialect + "; the statements are written for dialect 3",
                        "move the issuer's tables to a database of dialect 3 (gbak backup, gfix -sql_dialect 3)"});
  }
  const std::string forced = value_of(connection, "SELECT MON$FORCED_WRITES FROM MON$DATABASE");
  if (forced == "1") {
    findings.push_back({"forced writes", Verdict::ok, "on: a commit is on the disk when it returns", ""});
  } else {
    findings.push_back({"forced writes", Verdict::warning,
                        "off: a power cut may lose invoices whose commit had returned",
                        "turn them on: gfix -write sync DATABASE"});
  }
  return findings;
}

}  // namespace

Findings session_findings(Connection& connection, Engine engine) {
  switch (engine) {
    case Engine::Postgresql: return postgresql_session(connection);
    case Engine::Firebird: return firebird_session(connection);
    case Engine::Sqlite: break;
  }
  return {{"session", Verdict::ok, "SQLite needs no session setting; texts are stored as the bytes written", ""}};
}

}  // namespace kovo
