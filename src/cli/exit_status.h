// The tool's exit statuses, and which one a registration run ends with.
#pragma once

#include "cli/interrupt.h"
#include "cli/register_file.h"

namespace kovo::cli {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
// Some documents' commits lost their answer and connecting again could not
// tell whether they are stored.
inline constexpr int kOutcomeUnknown = 3;
// Temporary failure (sysexits' EX_TEMPFAIL): the database stayed locked;
// the same run may succeed later.
inline constexpr int kLocked = 75;

// 2 only when nothing was registered, so that running the same command
// again after a 2 can register nothing twice.
inline int registration_status(const RegisterSummary& summary) {
  if (summary.file_error) return kUsage;
  if (summary.output_failed || summary.input_failed) return summary.registered == 0 ? kUsage : kFailed;
  if (summary.interrupted) return kInterruptedStatus;
  if (summary.locked) return kLocked;
  if (summary.unknown > 0) return kOutcomeUnknown;
  return summary.failed == 0 && summary.skipped == 0 ? kOk : kFailed;
}

}  // namespace kovo::cli
