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
#include <vector>

#include "cli/json.h"
#include "cli/register_file.h"
#include "call_frame/error_report.h"
#include "issuer_rows.h"
#include "operations.h"
#include "sql/database_error.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

constexpr const char* kAdvance = "UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA + 1";

class LockRetry : public ::testing::TestWithParam<std::string> {
 protected:
  LockRetry() : database_(GetParam()) {
    seed_settings(database_.connection(), Settings{});
    // As the tool opens it: its transactions reserve the counter at their
    // begin.
    OpenOptions options = registration_options();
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

  // register_file on the other connection (or on `on`), its lines kept.
  cli::RegisterSummary register_one(cli::RegisterOptions options, std::string& lines,
                                    const char* documents = R"([{"numero": 1}])", Connection* on = nullptr) {
    json::TextInput file(documents);
    std::FILE* out = std::tmpfile();
    const cli::RegisterSummary summary = register_file(on ? *on : *other_, file, "test", options, out, stderr);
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

// A failure that is not busy is not tried again, and does not count
// toward a database that stays locked: the run goes on.
TEST_P(LockRetry, AFailureOfAnotherKindIsNotTriedAgain) {
  holder().execute("DROP TABLE ITENSNOTAS");
  int pauses = 0;
  cli::RegisterOptions options;
  options.retry.locked_documents = 2;
  options.retry.pause = [&](std::chrono::milliseconds) { ++pauses; };
  std::string lines;
  const cli::RegisterSummary summary = register_one(
      options, lines, R"([{"numero": 1, "itens": [{}]}, {"numero": 2, "itens": [{}]}, {"numero": 3, "itens": [{}]}])");
  EXPECT_EQ(pauses, 0);
  EXPECT_FALSE(summary.locked);
  EXPECT_EQ(summary.failed, 3) << lines;
  EXPECT_NE(lines.find("document 3 (line 1): not registered, rolled back: item 1: "), std::string::npos) << lines;
}

// What one document leaves for the next: a busy failure is forgotten, so
// the next document's failure of another kind is tried once.
TEST_P(LockRetry, ABusyFailureIsForgottenByTheNextDocument) {
  holder().execute("DROP TABLE ITENSNOTAS");
  hold_lock();
  int pauses = 0;
  bool holding = true;
  cli::RegisterOptions options;
  options.retry.tries = 2;
  options.retry.pause = [&](std::chrono::milliseconds) { ++pauses; };
  // Asked after each busy try and before each document: the lock goes once
  // document 1 has had both its tries.
  options.interrupted = [&] {
    if (holding && pauses == 1) {
      holder().rollback();
      holding = false;
    }
    return false;
  };
  std::string lines;
  const cli::RegisterSummary summary = register_one(options, lines, R"([{"numero": 1}, {"numero": 2, "itens": [{}]}])");
  if (holding) holder().rollback();
  EXPECT_EQ(summary.failed, 2) << lines;
  EXPECT_EQ(pauses, 1) << lines;
  EXPECT_NE(lines.find("document 1 (line 1): not registered, rolled back after 2 tries: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("document 2 (line 1): not registered, rolled back: item 1: "), std::string::npos) << lines;
}

// The bounds of one document's retries: its count of tries, and its time,
// which a zero bound spends before any pause.
TEST_P(LockRetry, TriesEndAtTheirCountOrTheirTime) {
  hold_lock();
  const struct {
    int tries;
    std::chrono::milliseconds retry_time;
    int expected_tries;
  } cases[] = {{1, std::chrono::minutes(1), 1},
               {2, std::chrono::minutes(1), 2},
               {4, std::chrono::minutes(1), 4},
               {12, std::chrono::milliseconds(0), 1}};
  for (const auto& c : cases) {
    int pauses = 0;
    cli::RegisterOptions options;
    options.retry.tries = c.tries;
    options.retry.retry_time = c.retry_time;
    options.retry.pause = [&](std::chrono::milliseconds) { ++pauses; };
    std::string lines;
    const cli::RegisterSummary summary = register_one(options, lines);
    EXPECT_EQ(summary.failed, 1) << lines;
    EXPECT_EQ(pauses, c.expected_tries - 1) << c.tries;
    const std::string after = c.expected_tries > 1 ? " after " + std::to_string(c.expected_tries) + " tries" : "";
    EXPECT_NE(lines.find("not registered, rolled back" + after + ": "), std::string::npos) << lines;
  }
  holder().rollback();
}

// A database locked for good: once the bound of documents in a row have
// failed busy after their tries, the run stops instead of spending as long
// on every document left.
TEST_P(LockRetry, ARunStopsWhenTheDatabaseStaysLocked) {
  hold_lock();
  int pauses = 0;
  cli::RegisterOptions options;
  options.retry.tries = 2;
  options.retry.locked_documents = 2;
  options.retry.pause = [&](std::chrono::milliseconds) { ++pauses; };
  std::string lines;
  const cli::RegisterSummary summary =
      register_one(options, lines, R"([{"numero": 1}, {"numero": 2}, {"numero": 3}, {"numero": 4}, {"numero": 5}])");
  holder().rollback();
  EXPECT_TRUE(summary.locked);
  EXPECT_EQ(summary.failed, 2) << lines;
  EXPECT_EQ(summary.skipped, 3);
  EXPECT_EQ(pauses, 2);
  EXPECT_NE(lines.find("5 documents: 0 registered, 2 failed, 3 not tried (the database stayed locked)"),
            std::string::npos)
      << lines;
  EXPECT_EQ(count_rows(holder(), "NOTAS"), 0);
}

// Only documents in a row count: one that gets through starts the count
// again, so a run on a busy but working database goes on.
TEST_P(LockRetry, ADocumentThatGetsThroughStartsTheCountAgain) {
  hold_lock();
  int pauses = 0;
  cli::RegisterOptions options;
  options.retry.tries = 2;
  options.retry.locked_documents = 2;
  // Document 1 fails both tries; document 2's first pause frees the lock.
  options.retry.pause = [&](std::chrono::milliseconds) {
    if (++pauses == 2) holder().rollback();
  };
  std::string lines;
  const cli::RegisterSummary summary =
      register_one(options, lines, R"([{"numero": 1}, {"numero": 2}, {"numero": 3}])");
  EXPECT_FALSE(summary.locked);
  EXPECT_EQ(summary.failed, 1) << lines;
  EXPECT_EQ(summary.registered, 2) << lines;
  EXPECT_EQ(count_rows(holder(), "NOTAS"), 2);
}

// Writers that reserve the counter's table queue at their begin: the second
// cannot begin while the first holds it (here it does not wait, so it fails
// busy and is left without a transaction), a writer that does not reserve
// cannot update the counter meanwhile, readers are not held up, and once
// the first commits the second begins and sees the counter the first left.
TEST_P(LockRetry, WritersThatReserveTheCounterQueueAtTheirBegin) {
  OpenOptions reserving;
  reserving.reserved_tables = {kCounterTable};
  reserving.lock_wait_ms = 0;
  auto first = database_.open_another(reserving);
  auto second = database_.open_another(reserving);
  OpenOptions plain;
  plain.lock_wait_ms = 0;
  auto other = database_.open_another(plain);
  first->begin();
  first->execute(kAdvance);
  try {
    second->begin();
    ADD_FAILURE() << "the second writer began beside the first";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.busy()) << error.what();
  }
  EXPECT_FALSE(second->in_transaction());
  try {
    other->begin();  // SQLite's begin takes the write lock itself
    other->execute(kAdvance);
    ADD_FAILURE() << "a writer that does not reserve updated the reserved counter";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.busy()) << error.what();
  }
  if (other->in_transaction()) other->rollback();
  EXPECT_EQ(counter(*other), 1) << "a reader is not held up";
  first->commit();

  second->begin();
  EXPECT_EQ(counter(*second), 2);
  second->execute(kAdvance);
  second->commit();
  EXPECT_EQ(counter(holder()), 3);
}

// A try that failed busy after its begin (here on a connection that does
// not reserve the counter, so the header's update meets the holder) goes
// again at once, without a pause; one that failed at its begin (the tool's
// own, which reserves) pauses. Where the pause hook frees the lock, the
// next try registers. SQLite's every begin takes the write lock, so there
// a held lock always fails the begin.
TEST_P(LockRetry, AFailureAfterTheBeginIsTriedAgainAtOnceAndOneAtTheBeginAfterAPause) {
  OpenOptions plain;
  plain.lock_wait_ms = 0;
  auto unreserved = database_.open_another(plain);
  const struct {
    Connection* on;
    bool at_once;
  } cases[] = {{unreserved.get(), engine_family(GetParam()) != "sqlite"}, {other_.get(), false}};
  int numero = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at_once ? "after the begin" : "at the begin");
    hold_lock();
    std::vector<std::chrono::milliseconds> waits;
    cli::RegisterOptions options;
    options.retry.pause = [&](std::chrono::milliseconds wait) {
      waits.push_back(wait);
      holder().rollback();
    };
    std::string lines;
    const std::string documents = R"([{"numero": )" + std::to_string(++numero) + "}]";
    const cli::RegisterSummary summary = register_one(options, lines, documents.c_str(), c.on);
    EXPECT_EQ(summary.registered, 1) << lines;
    ASSERT_EQ(waits.size(), 1u) << lines;
    if (c.at_once) {
      EXPECT_EQ(waits[0], std::chrono::milliseconds(0));
    } else {
      EXPECT_GE(waits[0], options.retry.first_pause);
    }
  }
  EXPECT_EQ(count_rows(holder(), "NOTAS"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockRetry, ::testing::ValuesIn(test_engine_names()), EngineName());

}  // namespace
}  // namespace kovo::test
