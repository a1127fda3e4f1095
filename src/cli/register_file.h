// `kovolink registrar`: every document of a JSON file, each in its own
// transaction, with one line per document and a summary.
//
// The file is read once, one document at a time, to check it and count
// its documents, so that a broken file registers nothing; each document is
// kept converted (document_spool.h), and the registrations take them from
// there. Memory follows the largest document, not the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/json.h"
#include "cli/retry_policy.h"
#include "sql/connection.h"

namespace kovo::cli {

struct RegisterOptions {
  bool stop_at_first_failure = false;  // --parar
  std::FILE* trace = nullptr;          // --trace, or null
  bool progress = false;               // draw the bar on standard error
  bool quiet = false;                  // lines for failures only
  bool verbose = false;                // each warning, each retry
  bool keep_ids = false;               // fill RegisterSummary::ids
  RetryPolicy retry;
  // Asked between documents: true stops the run there (Ctrl-C).
  std::function<bool()> interrupted;
};

struct RegisterSummary {
  std::int64_t documents = 0;
  std::int64_t registered = 0;
  std::int64_t failed = 0;
  // The connection broke at their commit and connecting again could not
  // tell whether they are stored.
  std::int64_t unknown = 0;
  std::int64_t skipped = 0;          // not tried: the run stopped before them
  std::int64_t warnings = 0;         // about registered documents
  std::vector<std::int32_t> ids;     // of the registered documents, with keep_ids
  bool file_error = false;           // the file is unusable; nothing was tried
  bool input_failed = false;         // the kept copy could not be read back; the run stopped
  bool connection_lost = false;      // a rollback or a reconnection failed; the run stopped
  bool interrupted = false;          // the run stopped at a Ctrl-C
  bool output_failed = false;        // a line could not be written; the run stopped
  // The run stopped: RetryPolicy::locked_documents documents in a row
  // failed busy after all their tries.
  bool locked = false;
};

// Reads the documents of `input` (named `source` in messages) and registers
// them on `connection`, writing the per-document lines and the summary to
// `out`, and file-level errors to `err`.
RegisterSummary register_file(Connection& connection, json::Input& input, std::string_view source,
                              const RegisterOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kovo::cli
