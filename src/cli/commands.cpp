#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "args.h"
#include "cli/console.h"
#include "cli/documents.h"
#include "cli/embedded.h"
#include "cli/exit_status.h"
#include "trace/file_use_mark.h"
#include "cli/interrupt.h"
#include "cli/issuer_database.h"
#include "cli/json.h"
#include "cli/message_text.h"
#include "cli/new_file.h"
#include "cli/options.h"
#include "cli/percent_text.h"
#include "cli/register_file.h"
#include "cli/stored_report.h"
#include "cli/verificar.h"
#include "trace/trace_file.h"
#include "conversions/windows1252.h"
#include "drivers/masked_target.h"
#include "kovolink.h"
#include "operations.h"
#include "sql/connection.h"
#include "sql/schema_loader.h"
#include "sql/value_reads.h"
#include "talpa_funcs/talpa_funcs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define dup _dup
#define fileno _fileno
#define fdopen _fdopen
#else
#include <unistd.h>
#endif

namespace kovo::cli {
namespace {

// How long a statement waits for another connection's lock by default.
constexpr int kDefaultLockWaitMs = 10000;

constexpr std::string_view kOverview = R"(kovolink - registers sales documents in an NF-e issuer's database

usage: kovolink COMMAND [ARGUMENTS]

commands:
  init TARGET        create the issuer's tables and settings row in a new database
  registrar TARGET FILE
                     register every document of a JSON file, one transaction each
  cfop               derive the CFOP of a sale
  demo [TARGET]      create a database, register the bundled examples and show them
  verificar TARGET   check that this workstation can register invoices in TARGET
  --version, -V      print the version

TARGET names a database: sqlite:PATH, firebird:PATH (embedded engine),
firebird:HOST:PATH or firebird://HOST[:PORT]/PATH (a server), or
postgresql://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE (a libpq URI; postgres://
too) or postgresql:KEYWORDS (a libpq keyword string, "postgresql:host=db
dbname=nfe"). Messages show a target with its password as ***.
Run "kovolink COMMAND --help" for the options of each command.

Exit status: 0 success; 1 some documents, or the database work, failed; 2 the
command line, the target or a file cannot be used, and nothing was
registered; 3 whether some documents were stored is unknown (their commit's
answer was lost); 75 the database stayed locked and registrar stopped; 130
interrupted by Ctrl-C.
)";

constexpr std::string_view kInitHelp = R"(usage: kovolink init TARGET [OPTIONS]

Creates a new database at TARGET with the issuer's tables and one settings
(PARAMETROS) row. Only init creates databases, and it never overwrites one.
A database file is built under a hidden temporary name beside TARGET and
moved into place complete: if init fails or is killed, TARGET is left as it
was, and at most the hidden ".NAME.kovolink-init-..." file remains, which
blocks nothing and may be deleted. On PostgreSQL the database exists
already: the tables are created in it in one transaction, and a database
that holds any of them is refused.

options:
  --contador N     the next invoice id, 1 or more (default 1)
  --regime X       the company's regime, PARAMETROS_TIPOEMPRESA (default N;
                   S is Simples Nacional)
  --aliqsn R       Simples Nacional ICMS credit rate, percent (default 0)
  --aliqpis R      PIS rate, percent (default 0)
  --aliqcofins R   COFINS rate, percent (default 0)
Rates are written with a decimal point: --aliqpis 0.65

Exit status: 0 created; 1 the creation failed (nothing was left at TARGET);
2 the command line cannot be used, or TARGET already exists.
)";

constexpr std::string_view kRegistrarHelp = R"(usage: kovolink registrar TARGET FILE [OPTIONS]

Registers every document of the JSON file FILE in the database TARGET, which
`kovolink init` made. Each document runs in its own transaction: the header,
then its items, instalments and extra coupon links with the invoice id the
header returned. It is committed when every call succeeded and rolled back
otherwise. One line per document, then a summary. The whole file is checked
first: a syntax error anywhere in it registers nothing. FILE is read once:
each document is checked and kept converted until it is registered, so the
documents registered are exactly those checked, even if the file changes
meanwhile, and a file of any size takes no more memory than its largest
document (about twice its size; what passes 4 MiB waits in an unnamed file
in TMPDIR, /tmp when TMPDIR is unset). A document larger than 64 MiB makes
FILE unusable.

FILE may be "-" (standard input, read from where it stands: a pipe, a file
or a file part-read by the shell), a FIFO, /dev/stdin or <(command).

options:
  --parar            stop at the first document that fails
  --lock-wait S      how long a statement waits for a lock that another
                     connection holds, in seconds (default 10; decimals
                     allowed; on Firebird whole seconds, rounded up)
  --network-wait S   how long a statement, commit or connection waits for a
                     silent database server beyond its lock wait before the
                     connection is given up as lost (default 30, or the
                     target's network_wait; 0.1 to 3600)
  --trace TRACEFILE  write every statement sent to the database, one JSON
                     object per line: {"op":"open"|"execute","sql":"...",
                     "ok":true|false,"us":MICROSECONDS},
                     {"op":"error","message":"..."} for each database error,
                     and {"op":"call","call":"incluir_notas","ok":true} as
                     each call of the library ends ("ok":false with its
                     "kind": database, busy or lost). TRACEFILE must not
                     exist yet
  --replace-trace    let --trace overwrite an existing TRACEFILE

The trace is a file of its own: it is refused, whatever name it is given
(a link, a hard link, /proc/self/fd/N, /dev/stdin), when it is or may
become the database, its -journal, -wal or -shm file, a Firebird shadow or
secondary file, FILE, or standard input; and never overwrites a file that
holds a database of any engine (told by its first bytes) or a file another
kovolink run is using as its trace or documents.
  -q, --quiet        print only the documents that fail, and the summary
                     when not everything was registered; no progress bar
  -v, --verbose      print each warning under its document, and each retry
  --tries N          how many times a busy document is tried in all (default
                     12; 1 never retries)
  --retry-time S     no new try of a document starts S seconds or more after
                     its first (default 30; decimals allowed)
  --locked-documents N
                     stop the run once N documents in a row failed busy
                     after all their tries (default 3; 0 never stops)

Warnings: the summary counts what a registered document asked for that the
database did not get as written: a customer (cnpjcpf), carrier (cnpjtransp)
or product (refvenda) it names that was not found, so its row holds id 0;
an item's aliqsn or valorsn, which are never stored; and obs6 and obs7,
which a Simples Nacional company's remarks replace.

Retries: a document that fails because another connection holds a lock or
changed the same rows at the same moment (SQLite "database is locked", a
Firebird lock conflict, update conflict or deadlock, a PostgreSQL
serialization failure, deadlock or lock timeout, or an invoice counter that
another registration advanced between its read and its increment) is rolled
back and tried again whole. Such a failure comes from other writers, not
from the document, and usually passes once their work is committed. Each
document's transaction reserves the invoice counter at its begin (Firebird,
PostgreSQL; SQLite's begin locks the database), so writers wait there in
turn. A document that failed after its begin (the writer that held the
counter has committed meanwhile) is tried again at once; one whose begin
failed (its lock wait ran out) after a pause: the pauses start at 0.05
seconds and double up to 2 seconds, each lengthened by up to half at random
so that colliding writers fall out of step. A document
is tried at most --tries times, and no try starts --retry-time seconds
after its first, so a busy document fails after at most --retry-time plus
one --lock-wait. When --locked-documents documents in a row fail so, the
database is taken to be locked for good and the run stops: with the
defaults a database that stays locked ends the run within 3 x (30 + 10)
seconds, about two minutes, whatever the number of documents.

Lost commits: when the connection breaks after a document's commit was sent
and before its answer came, the server may have committed it. The tool then
connects again and looks for the document's NOTAS row (its invoice id and
number): found, the document is registered; not found once the server shows
that the old session has ended, it is not registered. Otherwise
the line says "outcome unknown" with the invoice id, and the summary counts
it apart: look for that NOTAS_ID before running the document again, or it
may be registered twice.

Ctrl-C stops the run after the document in hand and prints the summary; a
second Ctrl-C ends it at once (the open transaction is rolled back).

Exit status: 0 every document was registered; 1 some were registered and
others failed or were not tried (also when the trace, the document lines or
the error report could not be written, or the connection was lost: the run
stopped, rolling back the document in hand, and says which documents were
registered); 2 the command line, TARGET, FILE or the trace cannot be used,
or an output failed before any document was registered: 2 always means that
nothing was registered; 3 the outcome of some documents is unknown (see
Lost commits); 75 the database stayed locked and the run stopped (see
Retries; the documents not tried can be run again later);
130 interrupted by Ctrl-C, after the summary. The format of FILE is
described in docs/json-format.md.
)";

constexpr std::string_view kDemoHelp = R"(usage: kovolink demo [TARGET]

Registers the bundled example documents and prints what was stored. With no
TARGET it creates a fresh Simples Nacional database, the SQLite file
kovolink-demo.db in the current folder, made the way init makes one. It
never removes or replaces a file: when that name is taken (by an earlier
demo's database, which may hold documents registered since) it takes the
first free kovolink-demo-N.db. A TARGET must be a database that
`kovolink init` has just made and that holds no invoice yet: the demo adds
example customers, carriers, products and invoices to it.

Exit status: 0 every example was registered; 1 some failed; 2 the command
line or TARGET cannot be used; 130 interrupted by Ctrl-C, after the summary.
)";

#define KOVO_CFOP_OPTION(kind, name) #name,
constexpr const char* kCfopOptions[] = {KOVO_CFOP_ARGS(KOVO_CFOP_OPTION)};
#undef KOVO_CFOP_OPTION

std::string cfop_help() {
  std::string help = "usage: kovolink cfop [OPTIONS]\n\nDerives the CFOP of a sale and prints it.\n\noptions:\n";
  help += R"(  --tipoempresa X      the company's regime: S (CSOSN codes), P or R (CST codes)
  --uforigem UF        the issuer's state
  --ufdestino UF       the buyer's state; EX means abroad
  --sittrib CODE       the item's ICMS situation code (CSOSN or CST)
  --naocontribuinte S  S when the buyer is not an ICMS contributor
  --sufixo1 NNN        override of the last three digits
  --sufixo2 NNN        second override, wins over the first
A missing option is the empty text. The result is "9999" when no rule applies.

Exit status: 0 the CFOP was printed; 2 the command line cannot be used.
)";
  return help;
}

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void fail_message(const std::string& message) { std::fprintf(stderr, "kovolink: %s\n", message.c_str()); }

OptionRules init_rules() {
  OptionRules rules;
  rules.valued = {"contador", "regime", "aliqsn", "aliqpis", "aliqcofins"};
  rules.min_positional = rules.max_positional = 1;
  return rules;
}

// The documents' file, read once from where it stands: standard input ("-")
// from the offset the shell left it at, as a pipe, a FIFO or a file.
FilePtr open_input(const std::string& file) {
  if (file != "-") {
    FilePtr in(std::fopen(file.c_str(), "rb"));
    if (!in) throw std::runtime_error("cannot open " + file + ": " + std::strerror(errno));
    return in;
  }
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  FilePtr in(fdopen(dup(fileno(stdin)), "rb"));
  if (!in) throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(errno));
  return in;
}

// What the trace must never be: the database's files, the documents, and
// standard input when it is a file or a pipe (a terminal or /dev/null is
// no one's data).
std::vector<GuardedFile> trace_guards(const std::string& target, Connection& connection, const std::string& file,
                                      std::FILE* input) {
  std::vector<GuardedFile> guarded = database_files(target, &connection);
  guarded.push_back({file == "-" ? "standard input, which holds the documents" : "the documents' file",
                     file == "-" ? std::string() : file, identity_of_descriptor(fileno(input))});
  if (!is_character_device(fileno(stdin))) {
    guarded.push_back({"standard input", std::string(), identity_of_descriptor(fileno(stdin))});
  }
  return guarded;
}

std::optional<int> network_wait_ms(const ParsedOptions& o) {
  const auto v = o.value("network-wait");
  if (!v) return std::nullopt;
  const double seconds = parse_double("network-wait", *v);
  if (seconds < 0.1 || seconds > 3600) throw UsageError("--network-wait takes 0.1 to 3600 seconds");
  return static_cast<int>(seconds * 1000 + 0.5);
}

int lock_wait_ms(const ParsedOptions& o) {
  const auto v = o.value("lock-wait");
  if (!v) return kDefaultLockWaitMs;
  const double seconds = parse_double("lock-wait", *v);
  constexpr double kLongest = 24 * 3600;
  if (seconds < 0 || seconds > kLongest) throw UsageError("--lock-wait takes 0 to 86400 seconds");
  return static_cast<int>(seconds * 1000 + 0.5);
}

RetryPolicy retry_policy(const ParsedOptions& o) {
  RetryPolicy policy;
  if (const auto v = o.value("tries")) {
    policy.tries = parse_int32("tries", *v);
    if (policy.tries < 1 || policy.tries > 1000) throw UsageError("--tries takes 1 to 1000");
  }
  if (const auto v = o.value("retry-time")) {
    const double seconds = parse_double("retry-time", *v);
    if (seconds < 0 || seconds > 86400) throw UsageError("--retry-time takes 0 to 86400 seconds");
    policy.retry_time = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
  }
  if (const auto v = o.value("locked-documents")) {
    policy.locked_documents = parse_int32("locked-documents", *v);
    if (policy.locked_documents < 0) throw UsageError("--locked-documents takes 0 or more");
  }
  return policy;
}

// An engine's message may quote the target, or part of its password.
void target_message(const std::string& target, const std::exception& error) {
  fail_message(masked_target(target) + ": " + masked_message(message_of(error), target));
}

// Settings for `init` from its options.
Settings init_settings(const ParsedOptions& o) {
  Settings s;
  if (auto v = o.value("contador")) {
    s.contador = parse_int32("contador", *v);
    // The header call returns the id it hands out, and -1 means failure.
    if (s.contador < 1) throw UsageError("--contador must be 1 or more: invoice ids start at 1");
  }
  if (auto v = o.value("regime")) {
    try {
      s.regime = to_windows1252(*v);
    } catch (const std::invalid_argument& error) {
      throw UsageError(std::string("--regime: ") + error.what());
    }
  }
  if (auto v = o.value("aliqsn")) s.aliqsn = parse_double("aliqsn", *v);
  if (auto v = o.value("aliqpis")) s.aliqpis = parse_double("aliqpis", *v);
  if (auto v = o.value("aliqcofins")) s.aliqcofins = parse_double("aliqcofins", *v);
  return s;
}

std::string rate(double value) { return percent_text(value); }

}  // namespace

int run_init(const std::vector<std::string>& args) {
  const ParsedOptions o = parse_options(args, init_rules());
  if (o.help) {
    print(kInitHelp);
    return kOk;
  }
  const Settings settings = init_settings(o);
  const std::string& target = o.positional[0];
  try {
    create_issuer_database(target, settings)->close();
  } catch (const UnusableTarget& error) {
    target_message(target, error);
    return kUsage;
  } catch (const std::exception& error) {
    target_message(target, error);
    return kFailed;
  }
  std::printf("created %s: next invoice id %d, regime \"%s\", Simples Nacional credit %s, PIS %s, COFINS %s\n",
              masked_target(target).c_str(), settings.contador, windows1252_to_utf8(settings.regime).c_str(),
              rate(settings.aliqsn).c_str(), rate(settings.aliqpis).c_str(), rate(settings.aliqcofins).c_str());
  return kOk;
}

int run_registrar(const std::vector<std::string>& args) {
  OptionRules rules;
  rules.valued = {"trace", "lock-wait", "network-wait", "tries", "retry-time", "locked-documents"};
  rules.flags = {"parar", "replace-trace", "quiet", "verbose"};
  rules.short_flags = {{'q', "quiet"}, {'v', "verbose"}};
  rules.min_positional = rules.max_positional = 2;
  const ParsedOptions o = parse_options(args, rules);
  if (o.help) {
    print(kRegistrarHelp);
    return kOk;
  }
  const std::string& target = o.positional[0];
  const std::string& file = o.positional[1];
  if (o.flag("replace-trace") && !o.value("trace")) throw UsageError("--replace-trace goes with --trace");
  // Every option is read before any file is opened, so that a refused one
  // leaves every file as it was.
  OpenOptions open_options = registration_options();
  open_options.lock_wait_ms = lock_wait_ms(o);
  open_options.network_wait_ms = network_wait_ms(o);
  RegisterOptions options;
  options.stop_at_first_failure = o.flag("parar");
  options.quiet = o.flag("quiet");
  options.verbose = o.flag("verbose");
  options.retry = retry_policy(o);

  FilePtr input;
  try {
    input = open_input(file);
    mark_reading(fileno(input.get()));
  } catch (const std::exception& error) {
    fail_message(message_of(error));
    return kUsage;
  }

  std::unique_ptr<Connection> connection;
  try {
    connection = open_issuer_database(target, open_options);
  } catch (const std::exception& error) {
    target_message(target, error);
    return kUsage;
  }

  FilePtr trace;
  if (auto path = o.value("trace")) {
    try {
      trace = open_trace(*path, o.flag("replace-trace"), trace_guards(target, *connection, file, input.get()));
    } catch (const TraceRefused& refused) {
      throw UsageError(refused.what());
    }
  }

  options.trace = trace.get();
  options.progress = is_terminal(stderr);
  options.interrupted = &interrupted;
  catch_interrupt();
  const std::string source = file == "-" ? "standard input" : file;
  json::FileInput documents(input.get(), source);
  const RegisterSummary summary = register_file(*connection, documents, source, options, stdout, stderr);
  return registration_status(summary);
}

int run_cfop(const std::vector<std::string>& args) {
  OptionRules rules;
  for (const char* name : kCfopOptions) rules.valued.insert(name);
  const ParsedOptions o = parse_options(args, rules);
  if (o.help) {
    print(cfop_help());
    return kOk;
  }
  std::string texts[std::size(kCfopOptions)];
  std::size_t index = 0;
  for (const char* name : kCfopOptions) {
    try {
      texts[index++] = to_windows1252(o.value(name).value_or(""));
    } catch (const std::invalid_argument& error) {
      throw UsageError("--" + std::string(name) + ": " + error.what());
    }
  }
  CfopArgs a;
  index = 0;
#define KOVO_CFOP_FILL(kind, name) a.name = texts[index++];
  KOVO_CFOP_ARGS(KOVO_CFOP_FILL)
#undef KOVO_CFOP_FILL
  write_text(stdout, retorna_cfop_vendas(a));
  std::fputc('\n', stdout);
  return kOk;
}

namespace {

constexpr std::string_view kDemoFile = "sqlite:kovolink-demo.db";

// A fresh database for the demo: kovolink-demo.db, or when that name is
// taken (an earlier demo's database, which may hold documents registered
// since, or any file of anyone's) the first free kovolink-demo-N.db. Made
// the way init makes one, so nothing is ever removed or replaced.
std::unique_ptr<Connection> create_demo_database(std::string& target) {
  Settings settings;
  settings.regime = "S";
  settings.aliqsn = 2.56;
  settings.aliqpis = 0.65;
  settings.aliqcofins = 3;
  constexpr int kNames = 99;
  for (int n = 1; n <= kNames; ++n) {
    target = n == 1 ? std::string(kDemoFile) : "sqlite:kovolink-demo-" + std::to_string(n) + ".db";
    try {
      return create_issuer_database(target, settings);
    } catch (const TargetExists&) {
      // Taken: the next name.
    }
  }
  throw UnusableTarget("kovolink-demo.db to kovolink-demo-99.db are all taken; remove the ones no longer needed");
}

}  // namespace

int run_demo(const std::vector<std::string>& args) {
  OptionRules rules;
  rules.max_positional = 1;
  const ParsedOptions o = parse_options(args, rules);
  if (o.help) {
    print(kDemoHelp);
    return kOk;
  }
  const bool default_target = o.positional.empty();
  std::string target = default_target ? std::string(kDemoFile) : o.positional[0];

  std::unique_ptr<Connection> connection;
  try {
    if (default_target) {
      connection = create_demo_database(target);
    } else {
      connection = open_issuer_database(target);
      const auto invoices = connection->query("SELECT COUNT(*) FROM NOTAS");
      if (invoices->has_row() && read_integer(invoices->column_value(0), "COUNT") != 0) {
        throw UnusableTarget("it holds invoices already; the demo adds example customers, products and "
                             "invoices, so it runs only on a database `kovolink init` has just made");
      }
    }
  } catch (const std::exception& error) {
    target_message(target, error);
    return kUsage;
  }

  Settings settings;
  try {
    connection->begin();
    apply_schema(*connection, embedded::example_cadastros);
    connection->commit();
    settings = read_settings(*connection);
  } catch (const std::exception& error) {
    fail_message(masked_target(target) + ": adding the example customers, carriers and products failed: " +
                 masked_message(message_of(error), target));
    return kFailed;
  }
  const bool simples = settings.regime == "S";
  std::printf("%s the database %s (regime \"%s\"%s):\n"
              "next invoice id %d, Simples Nacional credit %s, PIS %s, COFINS %s,\n"
              "and a few customers, carriers and products for the lookups to find.\n%s\n"
              "Registering examples/notas-exemplo.json, one transaction per document:\n",
              default_target ? "Created" : "Using", masked_target(target).c_str(),
              windows1252_to_utf8(settings.regime).c_str(), simples ? ", Simples Nacional" : "", settings.contador,
              rate(settings.aliqsn).c_str(), rate(settings.aliqpis).c_str(), rate(settings.aliqcofins).c_str(),
              simples ? "The regime is the database's, not the document's: every document registered\n"
                        "here gets the Simples Nacional remarks, the normal-regime example included.\n"
                      : "");
  std::fflush(stdout);

  RegisterOptions options;
  options.keep_ids = true;
  options.verbose = true;
  options.interrupted = &interrupted;
  catch_interrupt();
  json::TextInput examples(embedded::example_notas);
  const RegisterSummary summary = register_file(*connection, examples, "notas-exemplo.json", options, stdout, stderr);
  if (summary.file_error || summary.output_failed) return kFailed;

  if (!summary.interrupted) {
    std::printf("\nWhat the database now holds%s:\n",
                engine_of(target) == Engine::Sqlite
                    ? " (SQLite keeps the dates as the library writes them, mm/dd/yyyy)"
                    : "");
    try {
      print_stored(*connection, target, summary.ids, stdout);
    } catch (const std::exception& error) {
      fail_message(std::string("reading the stored rows back failed: ") + message_of(error));
      return kFailed;
    }
    // A password stays out of the suggestion too: the user has it.
    const std::string shown = masked_target(target);
    std::printf("\nThe database stays at %s: register more with\n  kovolink registrar %s FILE\n", shown.c_str(),
                shown.c_str());
  }
  return registration_status(summary);
}

int run(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print(kOverview);
    return args.empty() ? kUsage : kOk;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::printf("kovolink %s\n", KOVO_VERSION);
    return kOk;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "init") return run_init(rest);
    if (command == "registrar") return run_registrar(rest);
    if (command == "cfop") return run_cfop(rest);
    if (command == "demo") return run_demo(rest);
    if (command == "verificar") return run_verificar(rest);
    throw UsageError("unknown command " + shown_text(command));
  } catch (const UsageError& error) {
    fail_message(error.what());
    const bool known = command == "init" || command == "registrar" || command == "cfop" || command == "demo" ||
                       command == "verificar";
    std::fprintf(stderr, "Run \"kovolink%s%s --help\" for the usage.\n", known ? " " : "", known ? command.c_str() : "");
    return kUsage;
  }
}

}  // namespace kovo::cli
