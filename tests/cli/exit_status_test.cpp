// The exit status of each way a registration run can end, and which wins
// when a run ends in more than one way at once.
#include <gtest/gtest.h>

#include "cli/exit_status.h"

namespace kovo::cli {
namespace {

struct Counts {
  std::int64_t documents, registered, failed, unknown, skipped;
};

RegisterSummary summary_of(Counts c) {
  RegisterSummary s;
  s.documents = c.documents;
  s.registered = c.registered;
  s.failed = c.failed;
  s.unknown = c.unknown;
  s.skipped = c.skipped;
  return s;
}

TEST(ExitStatus, EachWayARunEndsHasItsStatus) {
  enum Way { done, file_error, input_failed, output_failed, interrupted, locked, connection_lost };
  const struct {
    const char* name;
    Counts counts;
    Way way;
    int status;
  } cases[] = {
      {"every document registered", {3, 3, 0, 0, 0}, done, 0},
      {"an empty file", {0, 0, 0, 0, 0}, done, 0},
      {"one failed", {3, 2, 1, 0, 0}, done, 1},
      {"all failed", {2, 0, 2, 0, 0}, done, 1},
      {"--parar stopped after a failure", {3, 1, 1, 0, 1}, done, 1},
      {"stopped with nothing failed", {3, 2, 0, 0, 1}, done, 1},
      {"one outcome unknown", {2, 1, 0, 1, 0}, done, 3},
      {"an outcome unknown beside a failure", {3, 1, 1, 1, 0}, done, 3},
      {"the file cannot be used", {0, 0, 0, 0, 0}, file_error, 2},
      {"the kept documents unreadable before any registered", {3, 0, 0, 0, 3}, input_failed, 2},
      {"the kept documents unreadable after one registered", {3, 1, 0, 0, 2}, input_failed, 1},
      {"an output failed before any registered", {3, 0, 1, 0, 2}, output_failed, 2},
      {"an output failed after one registered", {3, 1, 0, 0, 2}, output_failed, 1},
      {"an output failed after an unknown", {3, 0, 0, 1, 2}, output_failed, 2},
      {"interrupted", {3, 1, 0, 0, 2}, interrupted, 130},
      {"interrupted after a failure and an unknown", {4, 1, 1, 1, 1}, interrupted, 130},
      {"interrupted after the last document", {2, 2, 0, 0, 0}, interrupted, 130},
      {"locked", {5, 0, 2, 0, 3}, locked, 75},
      {"locked after an unknown", {5, 1, 2, 1, 1}, locked, 75},
      {"the connection lost", {3, 1, 1, 0, 1}, connection_lost, 1},
      {"the connection lost at a commit", {3, 1, 0, 1, 1}, connection_lost, 3},
  };
  for (const auto& c : cases) {
    RegisterSummary s = summary_of(c.counts);
    s.file_error = c.way == file_error;
    s.input_failed = c.way == input_failed;
    s.output_failed = c.way == output_failed;
    s.interrupted = c.way == interrupted;
    s.locked = c.way == locked;
    s.connection_lost = c.way == connection_lost;
    EXPECT_EQ(registration_status(s), c.status) << c.name;
  }
  // A run stopped both ways at once: the output's failure says the most.
  RegisterSummary both = summary_of({3, 0, 0, 0, 3});
  both.output_failed = true;
  both.interrupted = true;
  both.locked = true;
  EXPECT_EQ(registration_status(both), 2);
}

}  // namespace
}  // namespace kovo::cli
