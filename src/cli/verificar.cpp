#include "cli/verificar.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cli/documents.h"
#include "cli/embedded.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/registration.h"
#include "conversions/utf8_path.h"
#include "drivers/masked_target.h"
#include "drivers/target_kind.h"
#include "site/schema_check.h"
#include "site/site_checks.h"
#include "sql/value_reads.h"
#include "trace/tracing_connection.h"

namespace kovo::cli {
namespace {

constexpr std::string_view kHelp = R"(usage: kovolink verificar TARGET [--ensaio] [--json]

Checks whether this workstation's connection can register invoices in the
database TARGET, and prints one line per check: ok, warning or failure, and
for each warning or failure what to do. Nothing that stays is written.

  client library   the engine's client library is found and loaded (its version)
  connection       the database is reached with the target's user
  round trip       the median of a few exchanges, and what it costs an invoice
  session          PostgreSQL: DateStyle, client_encoding,
                   standard_conforming_strings, lock_timeout and the
                   database's encoding; Firebird: the database's and the
                   connection's character sets, the dialect, forced writes
  table NAME       every column the registrations use, of a type that holds
                   what they write
  rights on NAME   what the registrations need of each table, granted to the
                   user, a role it connects with, or PUBLIC
  counter          PARAMETROS_ULTIMOIDNOTA: present, a whole number, not
                   NULL, and above every NOTAS_ID already used

options:
  --ensaio   also register a whole sample invoice in a transaction that is
             then rolled back: every statement meets the real schema,
             triggers included, and every row and the counter stay as they were
  --json     one JSON object for scripts instead of the lines

Exit status: 0 every check passed (warnings allowed); 1 a check failed;
2 the command line cannot be used.
)";

constexpr const char* kVerdicts[] = {"ok", "warning", "failure"};

const char* verdict_text(Verdict verdict) { return kVerdicts[static_cast<int>(verdict)]; }

std::string_view reference_schema(Engine engine) {
  switch (engine) {
    case Engine::Sqlite: return embedded::sqlite_schema;
    case Engine::Firebird: return embedded::firebird_schema;
    case Engine::Postgresql: break;
  }
  return embedded::postgresql_schema;
}

std::string reach_advice(Engine engine, bool file) {
  if (file) return "check the path, and that this user may read and write the file and its folder";
  if (engine == Engine::Postgresql) {
    return "check the host, port and database of the target, that the server runs and lets this workstation in "
           "(listen_addresses, pg_hba.conf, a firewall), and the user and password";
  }
  return "check the host, port (3050 by default) and path of the target, that the server runs and a firewall lets "
         "this workstation through, and the user and password";
}

// The database, opened as registrar opens it; a failure finding when it
// cannot be.
std::unique_ptr<Connection> connect(const std::string& target, Engine engine, Findings& findings) {
  const std::string shown = masked_target(target);
  std::string file;
  try {
    file = engine == Engine::Sqlite ? sqlite_path(target) : firebird_embedded_path(target);
  } catch (const DatabaseError& error) {
    findings.push_back({"connection", Verdict::failure, error.what(), "write the target as `kovolink --help` shows"});
    return nullptr;
  }
  std::error_code ignored;
  if (!file.empty() && !std::filesystem::exists(utf8_path(file), ignored)) {
    findings.push_back({"connection", Verdict::failure, "no database at " + file, reach_advice(engine, true)});
    return nullptr;
  }
  OpenOptions options;
  options.create_missing = false;
  options.lock_wait_ms = 10000;  // as registrar by default
  try {
    auto connection = open_connection(target, options);
    findings.push_back({"connection", Verdict::ok, shown, ""});
    return connection;
  } catch (const DatabaseError& error) {
    const std::string message = masked_message(error.what(), target);
    // The server was reached, but the session cannot have its texts in
    // Windows-1252: the database's encoding has no conversion from it.
    if (engine == Engine::Postgresql && message.find("client_encoding") != std::string::npos) {
      findings.push_back({"database encoding", Verdict::failure, message,
                          "the server cannot convert Windows-1252 texts to this database's encoding: move the "
                          "issuer's tables to a database in WIN1252 (or UTF8)"});
      return nullptr;
    }
    findings.push_back({"connection", Verdict::failure, message, reach_advice(engine, !file.empty())});
    return nullptr;
  }
}

// The first bundled example, registered and rolled back.
Finding rehearsal(Connection& connection) {
  json::TextInput examples(embedded::example_notas);
  DocumentStream stream(examples);
  Document document;
  stream.next(document, 1);
  TracingConnection traced(connection, nullptr);
  const Registration result = rehearse_document(traced, document);
  if (!result.failure.empty()) {
    return {"ensaio", Verdict::failure, "the sample invoice failed: " + result.failure,
            "the statement the engine refused names what to change (a column, a trigger, a constraint)"};
  }
  return {"ensaio", Verdict::ok,
          "a sample invoice with " + std::to_string(document.itens.size()) + " items, " +
              std::to_string(document.parcelas.size()) + " instalments and " + std::to_string(document.cupons.size()) +
              " coupon links registered as id " + std::to_string(result.id) + ", then rolled back",
          ""};
}

// Every check that the state so far allows: a later one needs what an
// earlier one found.
Findings check_site(const std::string& target, Engine engine, bool ensaio) {
  Findings findings{client_library_finding(engine)};
  if (findings.back().verdict == Verdict::failure) return findings;
  bool server = engine == Engine::Postgresql;
  try {
    server = server || (engine == Engine::Firebird && firebird_embedded_path(target).empty());
  } catch (const DatabaseError&) {
  }
  const auto connection = connect(target, engine, findings);
  if (!connection) return findings;
  const auto checked = [&](const char* what, auto&& check) {
    try {
      check();
    } catch (const DatabaseError& error) {
      findings.push_back({what, Verdict::failure, masked_message(error.what(), target),
                          "the catalog could not be read: the user needs to read the system tables"});
    }
  };
  checked("round trip", [&] { findings.push_back(round_trip_finding(*connection, engine, server)); });
  checked("session", [&] {
    for (Finding& finding : session_findings(*connection, engine)) findings.push_back(std::move(finding));
  });
  bool schema_usable = true;
  checked("schema", [&] {
    for (Finding& finding : schema_findings(*connection, engine, reference_tables(reference_schema(engine)))) {
      if (finding.verdict == Verdict::failure && finding.check.rfind("table PARAMETROS", 0) == 0) schema_usable = false;
      findings.push_back(std::move(finding));
    }
  });
  if (schema_usable) {
    checked("counter", [&] {
      for (Finding& finding : counter_findings(*connection)) findings.push_back(std::move(finding));
    });
  }
  if (ensaio) checked("ensaio", [&] { findings.push_back(rehearsal(*connection)); });
  return findings;
}

void print_lines(const Findings& findings) {
  int failures = 0;
  int warnings = 0;
  for (const Finding& finding : findings) {
    std::printf("%-8s %s: %s\n", verdict_text(finding.verdict), finding.check.c_str(), finding.detail.c_str());
    if (!finding.action.empty()) std::printf("         what to do: %s\n", finding.action.c_str());
    failures += finding.verdict == Verdict::failure;
    warnings += finding.verdict == Verdict::warning;
  }
  if (failures == 0) {
    std::printf("%zu checks passed%s\n", findings.size(),
                warnings == 0 ? "" : (", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings")).c_str());
  } else {
    std::printf("%d of %zu checks failed: this workstation cannot register invoices there yet\n", failures,
                findings.size());
  }
}

void print_json(const std::string& target, const Findings& findings) {
  std::string out = "{\"target\":" + json_quoted(masked_target(target)) + ",\"checks\":[";
  int failures = 0;
  int warnings = 0;
  for (const Finding& finding : findings) {
    if (&finding != &findings.front()) out += ',';
    out += "{\"check\":" + json_quoted(finding.check) + ",\"result\":\"" + verdict_text(finding.verdict) +
           "\",\"detail\":" + json_quoted(finding.detail);
    if (!finding.action.empty()) out += ",\"action\":" + json_quoted(finding.action);
    out += '}';
    failures += finding.verdict == Verdict::failure;
    warnings += finding.verdict == Verdict::warning;
  }
  out += "],\"failures\":" + std::to_string(failures) + ",\"warnings\":" + std::to_string(warnings) + "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int run_verificar(const std::vector<std::string>& args) {
  OptionRules rules;
  rules.flags = {"ensaio", "json"};
  rules.min_positional = rules.max_positional = 1;
  const ParsedOptions o = parse_options(args, rules);
  if (o.help) {
    std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
    return 0;
  }
  const std::string& target = o.positional[0];
  const auto engine = engine_of(target);
  if (!engine) {
    throw UsageError("Unknown database target '" + masked_target(target) +
                     "' (expected sqlite:PATH, firebird:... or postgresql://...)");
  }
  const Findings findings = check_site(target, *engine, o.flag("ensaio"));
  if (o.flag("json")) {
    print_json(target, findings);
  } else {
    print_lines(findings);
  }
  std::fflush(stdout);
  for (const Finding& finding : findings) {
    if (finding.verdict == Verdict::failure) return 1;
  }
  return 0;
}

}  // namespace kovo::cli
