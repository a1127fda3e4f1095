// Locks and conflicts with another connection, on each engine: the driver
// marks them busy, and the tool rolls a busy document back and tries it
// again whole, a bounded number of times. Both connections live in this
// process; the pause between tries is where the test lets go of its lock,
// so nothing depends on timing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/json.h"
#include "cli/register_file.h"
#include "call_frame/error_report.h"
#include "issuer_rows.h"
#include "sql/database_error.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

constexpr const char* kAdvance = "UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1";

class LockRetry : public ::testing::TestWithParam<std::string> {
 protected:
  LockRetry() : database_(GetParam()) {
    seed_settings(database_.connection(), Settings{});
    OpenOptions options;
    options.lock_wait_ms = 0;  // Firebird: no wait; SQLite: no busy handler
    other_ = database_.open_another(options);
    set_error_report_hook([](void*, const char*, const char*) {}, nullptr);
  }
  ~LockRetry() override { set_error_report_hook(nullptr, nullptr); }

  // The test's own connection takes the settings row's lock and keeps it.
  void hold_lock() {
    holder().begin();
    holder().execute(kAdvance);
  }
  Connection& holder() { return database_.connection(); }

  // register_file on the other connection, its lines kept.
  cli::RegisterSummary register_one(cli::RegisterOptions options, std::string& lines) {
    json::TextInput file(R"([{"numero": 1}])");
    std::FILE* out = std::tmpfile();
    const cli::RegisterSummary summary = register_file(*other_, file, "test", options, out, stderr);
    std::rewind(out);
    char buffer[4096];
    lines.assign(buffer, std::fread(buffer, 1, sizeof buffer, out));
    std::fclose(out);
    return summary;
  }

  TestDatabase database_;
  std::unique_ptr<Connection> other_;
};

TEST_P(LockRetry, ALockHeldElsewhereIsABusyError) {
  hold_lock();
  // No wait at all, and a wait that ends (a second; Firebird counts whole
  // seconds) while the lock is still held.
  for (const int wait_ms : {0, 1000}) {
    OpenOptions options;
    options.lock_wait_ms = wait_ms;
    auto waiting = database_.open_another(options);
    try {
      waiting->begin();
      waiting->execute(kAdvance);
      ADD_FAILURE() << "the second writer got through";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.busy()) << wait_ms << " ms: " << error.what();
    }
    if (waiting->in_transaction()) waiting->rollback();
  }
  holder().rollback();

  // Errors of the statement itself are not.
  try {
    other_->execute("UPDATE NO_SUCH_TABLE SET X = 1");
    ADD_FAILURE() << "accepted";
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(error.busy()) << error.what();
  }
}

TEST_P(LockRetry, ABusyDocumentIsTriedAgainWholeOnceTheLockIsFreed) {
  hold_lock();
  int pauses = 0;
  cli::RegisterOptions options;
  options.retry.pause = [&](std::chrono::milliseconds wait) {
    EXPECT_GE(wait, options.retry.first_pause);
    ++pauses;
    holder().rollback();
  };
  std::string lines;
  const cli::RegisterSummary summary = register_one(options, lines);
  EXPECT_EQ(summary.registered, 1) << lines;
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(count_rows(holder(), "NOTAS"), 1);
  EXPECT_EQ(counter(holder()), 2) << "the failed try's counter advance was rolled back";
}

TEST_P(LockRetry, ADocumentStillBusyAfterTheLastTryIsReportedFailed) {
  hold_lock();
  std::vector<std::chrono::milliseconds> waits;
  cli::RegisterOptions options;
  options.retry.tries = 3;
  options.retry.pause = [&](std::chrono::milliseconds wait) { waits.push_back(wait); };
  std::string lines;
  const cli::RegisterSummary summary = register_one(options, lines);
  holder().rollback();
  EXPECT_EQ(summary.failed, 1);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_GE(waits[1], 2 * options.retry.first_pause) << "the pause grows";
  EXPECT_NE(lines.find("document 1 (line 1): not registered, rolled back after 3 tries: "), std::string::npos)
      << lines;
  EXPECT_EQ(count_rows(holder(), "NOTAS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockRetry, ::testing::ValuesIn(test_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
