// Calls of the library made from inside another call on the same
// connection, as a C host can make them: from the error report hook, and
// from a routine of the host's own connection. Each call keeps its own
// outcome; a close from inside waits for the outer call; a host's failure
// message is read no further than its text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kovolink.h"
#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "sqlite_host.h"

namespace {

using kovo::test::TempDir;

std::int64_t count(kovo::Connection& connection, const std::string& sql) {
  const kovo::Value v = connection.query(sql)->column_value(0);
  return v.kind == kovo::Value::Kind::Integer ? v.integer : static_cast<std::int64_t>(v.real);
}

// What a call returned: its result and the message it gave.
struct Outcome {
  kovo_result result;
  std::string message;
};

Outcome take(kovo_result result, char* err) {
  Outcome outcome{result, err ? err : ""};
  kovo_free(err);
  return outcome;
}

Outcome instalment(kovo_connection* db, double valor) {
  const kovo_contasnotas parcela{1, 1, 45388, valor};
  char* err = nullptr;
  const kovo_result result = kovo_contasnotas_incluir(db, &parcela, &err);
  return take(result, err);
}

Outcome header(kovo_connection* db, std::int32_t numero, std::int32_t* id) {
  kovo_notas nota{};
  nota.numero = numero;
  char* err = nullptr;
  const kovo_result result = kovo_notas_incluir(db, &nota, id, &err);
  return take(result, err);
}

// A database file with the reference schema and two triggers that refuse
// what a test chooses to fail: a negative instalment, a header numbered 666.
class NestedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (dir.path() / "erp.db").string();
    check = kovo::test::open_with_sqlite_schema("sqlite:" + path);
    check->execute(
        "CREATE TRIGGER refuse_negative BEFORE INSERT ON CONTASNOTAS WHEN NEW.CONTASNOTAS_VALOR < 0 "
        "BEGIN SELECT RAISE(ABORT, 'negative instalment refused'); END");
    check->execute(
        "CREATE TRIGGER refuse_666 BEFORE INSERT ON NOTAS WHEN NEW.NOTAS_NUMERO = 666 "
        "BEGIN SELECT RAISE(ABORT, 'header 666 refused'); END");
    kovo_set_error_report_hook(&NestedCalls::hook, this);
  }
  void TearDown() override { kovo_set_error_report_hook(nullptr, nullptr); }

  // Records every report; the first one (the outer call's) runs on_report.
  static void hook(void* context, const char*, const char* text) {
    auto* self = static_cast<NestedCalls*>(context);
    self->reports.emplace_back(text);
    if (self->reports.size() == 1 && self->on_report) self->on_report();
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<kovo::Connection> check;
  std::vector<std::string> reports;
  std::function<void()> on_report;
};

TEST_F(NestedCalls, AReportHookCallingTheLibraryAgainLeavesTheOuterFailureAsItWas) {
  struct Case {
    const char* name;
    bool outer_header;  // else a negative instalment
    double nested_valor;
    kovo_result nested_result;
    const char* outer_message;
  };
  const Case cases[] = {
      {"failed header, nested success", true, 5.0, KOVO_OK, "header 666 refused"},
      {"failed header, nested failure", true, -5.0, KOVO_DATABASE_ERROR, "header 666 refused"},
      {"failed instalment, nested success", false, 5.0, KOVO_OK, "negative instalment refused"},
      {"failed instalment, nested failure", false, -5.0, KOVO_DATABASE_ERROR,
       "negative instalment refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* err = nullptr;
    kovo_connection* db = kovo_open(("sqlite:" + path).c_str(), &err);
    ASSERT_NE(db, nullptr) << err;
    reports.clear();
    Outcome nested{KOVO_ERROR, "not called"};
    on_report = [&] { nested = instalment(db, c.nested_valor); };

    std::int32_t id = 7;
    const Outcome outer = c.outer_header ? header(db, 666, &id) : instalment(db, -1.0);
    EXPECT_EQ(outer.result, KOVO_DATABASE_ERROR);
    EXPECT_EQ(outer.message, c.outer_message);
    if (c.outer_header) {
      EXPECT_EQ(id, -1);
    }
    EXPECT_EQ(nested.result, c.nested_result) << nested.message;
    EXPECT_EQ(reports.size(), c.nested_result == KOVO_OK ? 1u : 2u);
    kovo_close(db);
  }
  // Each nested success stored its instalment; nothing else went in.
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM CONTASNOTAS WHERE CONTASNOTAS_VALOR = 5"), 2);
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM CONTASNOTAS"), 2);
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM NOTAS"), 0);
}

// The host's own connection with routines a test can hook: before the
// first statement it forwards (or on every failure), `before` runs once.
struct HookedHost {
  sqlite_host host{};
  kovo_host_connection inner{};
  kovo_connection* handle = nullptr;
  std::function<void()> before;
  bool ran = false;
  const char* message_text = nullptr;  // when set, the failure message given
  std::int32_t message_length = 0;
  bool fail_execute = false;

  void run_once() {
    if (ran || !before) return;
    ran = true;
    before();
  }
  static HookedHost& of(void* context) { return *static_cast<HookedHost*>(context); }
  static unsigned char KOVO_CALLBACK open(void* context) { return of(context).inner.open(&of(context).host); }
  static unsigned char KOVO_CALLBACK execute(void* context, const char* sql, std::int32_t length) {
    HookedHost& self = of(context);
    self.run_once();
    if (self.fail_execute) return 0;
    return self.inner.execute(&self.host, sql, length);
  }
  static unsigned char KOVO_CALLBACK query(void* context, const char* sql, std::int32_t length,
                                           void** result) {
    HookedHost& self = of(context);
    self.run_once();
    return self.inner.query(&self.host, sql, length, result);
  }
  static unsigned char KOVO_CALLBACK read(void* context, void* result, const char* name,
                                          std::int32_t length, kovo_host_value* value) {
    return of(context).inner.read(&of(context).host, result, name, length, value);
  }
  static void KOVO_CALLBACK close(void* context, void* result) { of(context).inner.close(&of(context).host, result); }
  static void KOVO_CALLBACK message(void* context, const char** text, std::int32_t* length) {
    HookedHost& self = of(context);
    if (self.message_text == nullptr) return self.inner.message(&self.host, text, length);
    *text = self.message_text;
    *length = self.message_length;
  }

  explicit HookedHost(const std::string& path) {
    sqlite_host_init(&host, path.c_str());
    inner = sqlite_host_record(&host);
    kovo_host_connection record = inner;
    record.context = this;
    record.open = &open;
    record.execute = &execute;
    record.query = &query;
    record.read = &read;
    record.close = &close;
    record.message = &message;
    char* err = nullptr;
    handle = kovo_open_host(&record, &err);
    if (handle == nullptr) ADD_FAILURE() << err;
    kovo_free(err);
  }
  ~HookedHost() { sqlite_host_disconnect(&host); }
  HookedHost(const HookedHost&) = delete;
  HookedHost& operator=(const HookedHost&) = delete;
};

TEST_F(NestedCalls, AHostRoutineCallingTheLibraryAgainLeavesTheOuterOutcomeAsItWas) {
  struct Case {
    const char* name;
    double outer_valor;
    double nested_valor;
    kovo_result outer_result;
    kovo_result nested_result;
  };
  const Case cases[] = {
      {"outer success, nested failure", 3.0, -3.0, KOVO_OK, KOVO_DATABASE_ERROR},
      {"outer failure, nested success", -4.0, 4.0, KOVO_DATABASE_ERROR, KOVO_OK},
      {"both succeed", 6.0, 6.0, KOVO_OK, KOVO_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookedHost host(path);
    ASSERT_NE(host.handle, nullptr);
    Outcome nested{KOVO_ERROR, "not called"};
    host.before = [&] { nested = instalment(host.handle, c.nested_valor); };
    const Outcome outer = instalment(host.handle, c.outer_valor);
    EXPECT_EQ(outer.result, c.outer_result) << outer.message;
    EXPECT_EQ(outer.message, c.outer_result == KOVO_OK ? "" : "negative instalment refused");
    EXPECT_EQ(nested.result, c.nested_result) << nested.message;
    kovo_close(host.handle);
  }
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM CONTASNOTAS WHERE CONTASNOTAS_VALOR > 0"), 4);
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM CONTASNOTAS"), 4);
}

// Closing from inside a call waits for it: the outer call finishes on the
// live connection and returns its own outcome, further calls on the handle
// are refused meanwhile, and the handle is freed (rolling back) when the
// outer call returns. The sanitizers see a use after free or a handle that
// is never freed.
TEST_F(NestedCalls, ClosingFromAReportHookWaitsForTheOuterCall) {
  char* err = nullptr;
  kovo_connection* db = kovo_open(("sqlite:" + path).c_str(), &err);
  ASSERT_NE(db, nullptr) << err;
  ASSERT_EQ(kovo_begin(db, nullptr), KOVO_OK);
  std::int32_t id = 0;
  ASSERT_EQ(header(db, 1, &id).result, KOVO_OK);
  Outcome after_close{KOVO_OK, ""};
  on_report = [&] {
    kovo_close(db);
    kovo_close(db);  // a second close changes nothing
    after_close = instalment(db, 1.0);
  };
  const Outcome outer = instalment(db, -1.0);
  EXPECT_EQ(outer.result, KOVO_DATABASE_ERROR);
  EXPECT_EQ(outer.message, "negative instalment refused");
  EXPECT_EQ(after_close.result, KOVO_ERROR);
  EXPECT_EQ(after_close.message, "the connection is closed (kovo_close was called during a call on it)");
  // Closed: its transaction rolled back, its lock released.
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM NOTAS"), 0);
  check->execute("UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = 10");
}

TEST_F(NestedCalls, ClosingFromAHostRoutineWaitsForTheOuterCall) {
  HookedHost host(path);
  ASSERT_NE(host.handle, nullptr);
  host.before = [&] { kovo_close(host.handle); };
  const Outcome outer = instalment(host.handle, 2.0);
  EXPECT_EQ(outer.result, KOVO_OK) << outer.message;
  EXPECT_EQ(count(*check, "SELECT COUNT(*) FROM CONTASNOTAS WHERE CONTASNOTAS_VALOR = 2"), 1);
}

// A message routine that reports a length past its text: the message ends
// at the text's zero byte (the allocation below is exact, so reading past
// it is a sanitizer error), and a long one at the stated limit.
TEST_F(NestedCalls, AHostMessageIsReadToItsZeroByteAndTheLimit) {
  const std::string longest(KOVO_HOST_MESSAGE_LIMIT + 100, 'x');
  struct Case {
    const char* name;
    std::string text;  // copied with its zero byte into an exact allocation
    std::int32_t length;
    std::string expected;
  };
  const Case cases[] = {
      {"length past the zero byte", "host says no", 1 << 20, "host says no"},
      {"zero byte inside the length", std::string("first\0second", 12), 12, "first"},
      {"length short of the text", "host says no", 4, "host"},
      {"longer than the limit", longest, static_cast<std::int32_t>(longest.size()),
       longest.substr(0, KOVO_HOST_MESSAGE_LIMIT)},
      {"nothing before the zero byte", std::string("\0x", 2), 2,
       "the host's connection failed and gave no message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookedHost host(path);
    ASSERT_NE(host.handle, nullptr);
    const std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
    std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
    host.message_text = text.get();
    host.message_length = c.length;
    host.fail_execute = true;
    const Outcome outer = instalment(host.handle, 1.0);
    EXPECT_EQ(outer.result, KOVO_DATABASE_ERROR);
    EXPECT_EQ(outer.message, c.expected);
    kovo_close(host.handle);
  }
}

}  // namespace
