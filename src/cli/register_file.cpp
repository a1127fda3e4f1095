#include "cli/register_file.h"

#include <optional>
#include <random>
#include <string>
#include <thread>

#include "cli/commit_outcome.h"
#include "cli/console.h"
#include "cli/documents.h"
#include "cli/json.h"
#include "cli/message_text.h"
#include "cli/notices.h"
#include "trace/output_error.h"
#include "cli/registration.h"
#include "cli/document_spool.h"
#include "trace/tracing_connection.h"

namespace kovo::cli {
namespace {

// Up to this many documents finish before a bar would be worth drawing.
constexpr int kFewDocuments = 5;

std::string plural(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string contents(const Document& d) {
  std::string text = plural(static_cast<std::int64_t>(d.itens.size()), "item", "items");
  if (!d.parcelas.empty()) text += ", " + plural(static_cast<std::int64_t>(d.parcelas.size()), "instalment", "instalments");
  if (d.nota.coo > 0) text += ", coupon " + std::to_string(d.nota.coo);
  if (!d.cupons.empty()) {
    text += ", " + plural(static_cast<std::int64_t>(d.cupons.size()), "extra coupon link", "extra coupon links");
  }
  return text;
}

// Reads the whole file once, checking it and converting each document
// into `spool`: a syntax error anywhere throws before anything is
// registered. Returns how many documents the file holds.
std::int64_t read_documents(json::Input& input, DocumentSpool& spool) {
  DocumentStream stream(input);
  std::int64_t position = 0;
  while (spool.add_next(stream, position + 1)) ++position;
  return position;
}

class FileRun {
 public:
  FileRun(Connection& connection, const RegisterOptions& options, std::FILE* out, std::int64_t documents)
      : connection_(connection),
        options_(options),
        out_(out),
        watch_(connection),
        traced_(watch_, options.trace),
        progress_(documents, options.progress && !options.quiet && documents > kFewDocuments),
        random_(std::random_device{}()),
        locked_(options.retry.locked_documents) {}

  bool interrupted() const { return options_.interrupted && options_.interrupted(); }

  void line(const std::string& text) {
    progress_.clear();
    write_out(out_, text + "\n", "standard output");
  }

  void clear_progress() { progress_.clear(); }

  // Registers one document; false when the run must stop after it.
  // `bad` says why `document` (its position and line set) is none.
  bool document(const Document& document, const DocumentError* bad, RegisterSummary& summary) {
    const std::int64_t position = document.position;
    const std::string name =
        "document " + std::to_string(position) + " (line " + std::to_string(document.line) + ")";
    in_hand_ = name + ", rolled back";
    bool ok = false;
    bool counted = false;
    bool failed_busy = false;
    try {
      if (bad != nullptr) throw *bad;
      int tries = 0;
      Registration done = register_with_retries(document, name, tries);
      failed_busy = !done.registered && done.busy;
      if (done.outcome_unknown) {
        const Settled settled = settle_lost_commit(connection_, done.id, document.nota.numero, options_.retry.pause);
        if (settled.outcome == CommitOutcome::registered) done.registered = true;
        if (settled.outcome == CommitOutcome::unknown) {
          summary.unknown += 1;
          counted = true;
          // Without a connection nothing more can run.
          if (!settled.reconnected) summary.connection_lost = true;
          line(name + ": outcome unknown: invoice " + std::to_string(done.id) +
               " may or may not be registered: the connection was lost at its commit (" + done.failure + "); " +
               settled.detail + ". Look for NOTAS_ID " + std::to_string(done.id) + " before registering it again");
          progress_.update(position);
          return settled.reconnected && !options_.stop_at_first_failure;
        }
      }
      // Counted before its line is written: a line that cannot be written
      // stops the run, and the summary must still count what is stored.
      (done.registered ? summary.registered : summary.failed) += 1;
      counted = true;
      if (done.registered) {
        ok = true;
        in_hand_ = name + ", registered before its line could be written";
        if (options_.keep_ids) summary.ids.push_back(done.id);
        const std::vector<std::string> warnings = watch_.warnings(document);
        summary.warnings += static_cast<std::int64_t>(warnings.size());
        if (!options_.quiet) {
          line(name + ": invoice " + std::to_string(done.id) + " registered: " + contents(document) +
               (done.outcome_unknown ? " (the answer to its commit was lost; found on connecting again)" : ""));
          if (options_.verbose) {
            for (const std::string& warning : warnings) line("  warning: " + warning);
          }
        }
      } else if (done.outcome_unknown) {
        line(name + ": not registered: the connection was lost at its commit (" + done.failure +
             "), and on connecting again invoice " + std::to_string(done.id) + " is not there");
      } else if (done.lost) {
        summary.connection_lost = true;
        line(name + ": the connection to the database was lost: " + done.failure);
        return false;
      } else {
        line(name + ": not registered, rolled back" + (tries > 1 ? " after " + std::to_string(tries) + " tries" : "") +
             ": " + done.failure);
      }
    } catch (const DocumentError& error) {
      summary.failed += 1;
      line(name + ": not registered: " + error.detail());
    } catch (const RollbackFailed& error) {
      if (!counted) summary.failed += 1;
      summary.connection_lost = true;
      line(name + ": not registered: " + error.what());
      return false;
    }
    if (error_report_failed()) throw OutputError("cannot write the error report to standard error");
    progress_.update(position);
    if (locked_.after(failed_busy)) {
      summary.locked = true;
      return false;
    }
    return ok || !options_.stop_at_first_failure;
  }

  // The document the run held when it stopped, for the message.
  const std::string& in_hand() const { return in_hand_; }

 private:
  Registration register_with_retries(const Document& document, const std::string& name, int& tries) {
    const RetryPolicy& policy = options_.retry;
    Backoff backoff(policy, random_);
    const auto first_try = policy.time();
    for (;;) {
      watch_.start_document();
      Registration done = register_document(traced_, document);
      ++tries;
      if (done.registered || !done.busy || interrupted()) return done;
      const std::optional<std::chrono::milliseconds> pause =
          done.busy_at_begin ? backoff.next(tries, first_try) : backoff.at_once(tries, first_try);
      if (!pause) return done;
      const std::chrono::milliseconds wait = *pause;
      if (options_.verbose) {
        line(name + ": " + done.failure + "; trying again in " + std::to_string(wait.count()) + " ms (try " +
             std::to_string(tries + 1) + " of " + std::to_string(policy.tries) + ")");
      }
      if (policy.pause) {
        policy.pause(wait);
      } else {
        std::this_thread::sleep_for(wait);
      }
    }
  }

  Connection& connection_;
  const RegisterOptions& options_;
  std::FILE* out_;
  NoticeWatch watch_;
  TracingConnection traced_;
  Progress progress_;
  std::minstd_rand random_;
  LockedStreak locked_;
  std::string in_hand_;
};

std::string summary_line(const RegisterSummary& s, const RegisterOptions& options) {
  std::string line = plural(s.documents, "document", "documents") + ": " + std::to_string(s.registered) +
                     " registered, " + std::to_string(s.failed) + " failed";
  if (s.unknown > 0) line += ", " + std::to_string(s.unknown) + " outcome unknown";
  if (s.skipped > 0) {
    const char* why = s.connection_lost  ? "the connection to the database was lost"
                      : s.output_failed ? "the output failed"
                      : s.input_failed  ? "the documents could not be read again"
                      : s.locked        ? "the database stayed locked"
                      : s.interrupted   ? "interrupted"
                      : options.stop_at_first_failure ? "--parar stopped at the first failure"
                                                      : "the run stopped";
    line += ", " + std::to_string(s.skipped) + " not tried (" + why + ")";
  }
  if (s.warnings > 0) {
    line += ", " + plural(s.warnings, "warning", "warnings") + (options.verbose ? "" : " (--verbose shows them)");
  }
  return line;
}

}  // namespace

RegisterSummary register_file(Connection& connection, json::Input& input, std::string_view source,
                              const RegisterOptions& options, std::FILE* out, std::FILE* err) {
  RegisterSummary summary;
  const std::string from(source);
  // One reading of the source: the registrations take the documents the
  // check converted.
  DocumentSpool spool("the documents of " + from);
  try {
    summary.documents = read_documents(input, spool);
    spool.rewind();
  } catch (const std::exception& error) {
    std::fprintf(err, "kovolink: %s: %s\n", from.c_str(), message_of(error).c_str());
    summary.file_error = true;
    return summary;
  }

  FileRun run(connection, options, out, summary.documents);
  try {
    for (;;) {
      if (run.interrupted()) {
        summary.interrupted = true;
        break;
      }
      Document document;
      std::optional<DocumentError> refused;
      if (!spool.next(document, refused)) break;
      if (!run.document(document, refused ? &*refused : nullptr, summary)) break;
    }
  } catch (const OutputError& error) {
    summary.output_failed = true;
    std::fprintf(err, "kovolink: %s; the run stopped at %s\n", error.what(), run.in_hand().c_str());
  } catch (const std::exception& error) {
    // The kept documents could not be read back (a failing disk): what
    // was registered stays, and the summary says so.
    std::fprintf(err, "kovolink: %s: %s; the run stopped there\n", from.c_str(), message_of(error).c_str());
    summary.input_failed = true;
  }
  run.clear_progress();
  summary.skipped = summary.documents - summary.registered - summary.failed - summary.unknown;
  if (summary.locked) {
    std::fprintf(err,
                 "kovolink: the database stayed locked: %d documents in a row failed on other connections' "
                 "locks or updates after all their tries; the run stopped with %lld not tried\n",
                 options.retry.locked_documents, static_cast<long long>(summary.skipped));
  }

  const bool all_well = summary.failed == 0 && summary.unknown == 0 && summary.skipped == 0 && !summary.interrupted;
  if (options.quiet && all_well && summary.warnings == 0) return summary;
  const std::string line = summary_line(summary, options) + "\n";
  if (summary.output_failed) {
    std::fputs(line.c_str(), err);
    return summary;
  }
  try {
    write_out(out, line, "standard output");
  } catch (const OutputError& error) {
    summary.output_failed = true;
    std::fprintf(err, "kovolink: %s\n%s", error.what(), line.c_str());
  }
  return summary;
}

}  // namespace kovo::cli
