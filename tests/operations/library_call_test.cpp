// The record of one call of the library: each call keeps its own failure
// whatever nested calls do, the thread's last failure is that of the call
// that ended last, and a close from inside waits for the outermost call.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "call_frame/call_failure.h"
#include "call_frame/call_frame.h"
#include "call_frame/error_report.h"
#include "call_frame/library_call.h"
#include "report_capture.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

bool fails_with(DatabaseError::Kind kind, const char* message) {
  return run_in_call_frame(kTagQuorbis, false, nullptr, [&]() -> bool { throw DatabaseError(message, kind); });
}

TEST(LibraryCall, EachCallKeepsItsOwnFailureWhateverItsNestedCallsDo) {
  test::ReportCapture capture;
  {
    LibraryCall outer;
    EXPECT_EQ(LibraryCall::innermost(), &outer);
    EXPECT_FALSE(fails_with(DatabaseError::Kind::other, "outer refused"));
    {
      LibraryCall succeeding;  // as a report hook's call that succeeds
    }
    EXPECT_EQ(last_call_failure_kind(), CallFailureKind::none);
    {
      LibraryCall failing;
      EXPECT_FALSE(fails_with(DatabaseError::Kind::busy, "inner locked"));
      EXPECT_EQ(failing.failure().kind, CallFailureKind::busy);
    }
    EXPECT_EQ(last_call_failure_kind(), CallFailureKind::busy);
    EXPECT_EQ(last_call_failure_message(), "inner locked");
    // A later failure of the same call does not replace its first.
    EXPECT_FALSE(fails_with(DatabaseError::Kind::busy, "second"));
    outer.fail(CallFailureKind::other, "third");
    EXPECT_EQ(outer.failure().kind, CallFailureKind::database);
    EXPECT_EQ(outer.failure().message, "outer refused");
    EXPECT_EQ(LibraryCall::innermost(), &outer);
  }
  // The outer call ended last: the thread's record is its failure.
  EXPECT_EQ(last_call_failure_kind(), CallFailureKind::database);
  EXPECT_EQ(last_call_failure_message(), "outer refused");
  EXPECT_EQ(LibraryCall::innermost(), nullptr);
}

TEST(LibraryCall, TheThreadsLastFailureIsThatOfTheCallThatEndedLast) {
  test::ReportCapture capture;
  {
    LibraryCall call;
    call.fail(CallFailureKind::other, "no arguments");
  }
  EXPECT_EQ(last_call_failure_kind(), CallFailureKind::other);
  EXPECT_EQ(last_call_failure_message(), "no arguments");
  // Another thread's calls leave this thread's record alone.
  std::thread([] {
    EXPECT_EQ(last_call_failure_kind(), CallFailureKind::none);
    LibraryCall call;
    call.fail(CallFailureKind::database, "elsewhere");
  }).join();
  EXPECT_EQ(last_call_failure_message(), "no arguments");
  {
    LibraryCall call;
  }
  EXPECT_EQ(last_call_failure_kind(), CallFailureKind::none);
  EXPECT_EQ(last_call_failure_message(), "");
  // Without an open call, an operation's frame records in the thread's.
  EXPECT_FALSE(fails_with(DatabaseError::Kind::busy, "direct"));
  EXPECT_EQ(last_call_failure_kind(), CallFailureKind::busy);
  EXPECT_EQ(last_call_failure_message(), "direct");
  EXPECT_EQ(LibraryCall::innermost(), nullptr);
}

// Each kind of database error as the host learns it, and the message cut
// at its room: a lost connection is a database error, never busy.
TEST(LibraryCall, EachErrorKindBecomesItsFailureKindWithItsMessageCutAtItsRoom) {
  test::ReportCapture capture;
  const struct {
    DatabaseError::Kind kind;
    std::size_t length;
    CallFailureKind recorded;
    std::size_t kept;
  } cases[] = {
      {DatabaseError::Kind::other, 12, CallFailureKind::database, 12},
      {DatabaseError::Kind::busy, 12, CallFailureKind::busy, 12},
      {DatabaseError::Kind::lost, 12, CallFailureKind::database, 12},
      {DatabaseError::Kind::busy, 1022, CallFailureKind::busy, 1022},
      {DatabaseError::Kind::other, 1023, CallFailureKind::database, 1023},
      {DatabaseError::Kind::other, 1024, CallFailureKind::database, 1023},
      {DatabaseError::Kind::lost, 5000, CallFailureKind::database, 1023},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string message(c.length, 'm');
    message.front() = '<';
    for (const bool in_a_call : {true, false}) {
      if (in_a_call) {
        LibraryCall call;
        EXPECT_FALSE(fails_with(c.kind, message.c_str()));
      } else {
        EXPECT_FALSE(fails_with(c.kind, message.c_str()));
      }
      EXPECT_EQ(last_call_failure_kind(), c.recorded);
      EXPECT_EQ(last_call_failure_message(), message.substr(0, c.kept));
      EXPECT_EQ(last_call_failure_message().data()[c.kept], '\0');
    }
  }
}

TEST(LibraryCall, AClosePutInsideCallsOnTheConnectionWaitsForTheOutermost) {
  int connection = 0;
  int other = 0;
  int closes = 0;
  auto close = [](void* counter) { ++*static_cast<int*>(counter); };
  EXPECT_FALSE(close_after_calls(&connection, close, &closes)) << "no call open: close at once";
  {
    LibraryCall outer(&connection);
    {
      LibraryCall unrelated(&other);
      LibraryCall nested(&connection);
      EXPECT_TRUE(in_call_on(&connection));
      EXPECT_FALSE(closing(&connection));
      EXPECT_TRUE(close_after_calls(&connection, close, &closes));
      EXPECT_TRUE(close_after_calls(&connection, close, &closes));
      EXPECT_TRUE(closing(&connection));
      EXPECT_FALSE(closing(&other));
      EXPECT_FALSE(in_call_on(nullptr));
    }
    EXPECT_EQ(closes, 0) << "the nested calls ended, the outer one has not";
    EXPECT_TRUE(closing(&connection));
  }
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(in_call_on(&connection));
  EXPECT_FALSE(closing(&connection));
}

}  // namespace
}  // namespace kovo
