// The documents come from one reading of their source: what a run checks
// is what it registers, whatever the source does after its first reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/json.h"
#include "cli/register_file.h"
#include "cli/spooled_input.h"
#include "call_frame/error_report.h"
#include "issuer_rows.h"
#include "sql/value_reads.h"
#include "test_engines.h"

namespace kovo::test {
namespace {

// A source that serves `first`, and `then` to anyone who reads it again
// (after a rewind, or on past its end): a file appended, cut or rewritten
// between two readings.
class ChangingInput final : public json::Input {
 public:
  ChangingInput(std::string first, std::string then) : text_(std::move(first)), then_(std::move(then)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    if (pos_ == text_.size() && !changed_) {
      changed_ = true;
      text_ += then_;  // appended once the reader has seen the end
      return 0;
    }
    const std::size_t count = std::min(size, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, count);
    pos_ += count;
    return count;
  }
  void rewind() override {
    text_ = then_;
    pos_ = 0;
    rewound = true;
  }
  bool rewound = false;

 private:
  std::string text_;
  std::string then_;
  std::size_t pos_ = 0;
  bool changed_ = false;
};

std::int64_t count_notas(Connection& connection) {
  return read_integer(connection.query("SELECT COUNT(*) FROM NOTAS")->column_value(0), "COUNT");
}

TEST(DocumentsSource, WhatIsRegisteredIsWhatWasChecked) {
  set_error_report_hook([](void*, const char*, const char*) {}, nullptr);
  const struct {
    const char* then;
    const char* why;
  } changes[] = {
      {R"([{"numero": 1}, {"numero": 2}, {"numero": 3}])", "documents appended"},
      {R"([{"numero": 1}])", "documents removed"},
      {R"([{"numero": 1}, {"num)", "the file broken"},
      {"", "the file emptied"},
  };
  for (const auto& change : changes) {
    TestDatabase database("sqlite");
    seed_settings(database.connection(), Settings{});
    ChangingInput source(R"([{"numero": 1}, {"numero": 2}])", change.then);
    std::FILE* out = std::tmpfile();
    const cli::RegisterSummary summary = cli::register_file(database.connection(), source, "test", {}, out, stderr);
    std::fclose(out);
    EXPECT_FALSE(source.rewound) << change.why;
    EXPECT_EQ(summary.documents, 2) << change.why;
    EXPECT_EQ(summary.registered, 2) << change.why;
    EXPECT_EQ(summary.failed + summary.skipped, 0) << change.why;
    EXPECT_FALSE(summary.file_error || summary.input_failed) << change.why;
    EXPECT_EQ(count_notas(database.connection()), 2) << change.why;
  }
  set_error_report_hook(nullptr, nullptr);
}

// The copy, in memory and past its memory share in a temporary file, is
// the source byte for byte at every replay; a source that cannot be read
// is a clear error.
TEST(DocumentsSource, TheCopyReplaysTheSourceExactly) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7919) % 256);
  for (const std::size_t in_memory : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
    json::TextInput text(bytes);
    cli::SpooledInput once(text, "the test's bytes", in_memory);
    std::string first(bytes.size(), '\0');
    std::size_t got = 0;
    while (got < first.size()) got += once.read(first.data() + got, std::min<std::size_t>(777, first.size() - got));
    once.rewind();
    for (int replay = 0; replay < 2; ++replay) {
      std::string again;
      char buffer[4096];
      for (std::size_t n; (n = once.read(buffer, sizeof buffer)) > 0;) again.append(buffer, n);
      EXPECT_EQ(again, bytes) << in_memory << " bytes in memory, replay " << replay;
      once.rewind();
    }
  }
  // Read half, then rewound: the rest of the source is taken first.
  json::TextInput text(bytes);
  cli::SpooledInput once(text, "the test's bytes", 1000);
  char half[50000];
  ASSERT_EQ(once.read(half, sizeof half), sizeof half);
  once.rewind();
  std::string all;
  char buffer[4096];
  for (std::size_t n; (n = once.read(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  EXPECT_EQ(all, bytes);
}

}  // namespace
}  // namespace kovo::test
