// The documents come from one reading of their source: what a run checks
// is what it registers, whatever the source does after its first reading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <bit>
#include <deque>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/register_file.h"
#include "cli/byte_spool.h"
#include "cli/document_spool.h"
#include "cli/temporary_file.h"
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

// The kept bytes, in memory and past their memory share in a temporary
// file, are read back byte for byte at every replay, whatever the sizes
// of the pieces written and read.
TEST(DocumentsSource, KeptBytesReadBackExactly) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7919) % 256);
  for (const std::size_t in_memory : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
    cli::ByteSpool spool("the test's bytes", in_memory);
    for (std::size_t at = 0; at < bytes.size(); at += 777) {
      spool.append(bytes.data() + at, std::min<std::size_t>(777, bytes.size() - at));
    }
    for (int replay = 0; replay < 2; ++replay) {
      spool.rewind();
      std::string again;
      char buffer[4096];
      for (std::size_t n; (n = spool.read(buffer, sizeof buffer)) > 0;) again.append(buffer, n);
      EXPECT_EQ(again, bytes) << in_memory << " bytes in memory, replay " << replay;
    }
  }
}

// The spool's file goes where TMPDIR says, /tmp when it says nothing, and
// a folder it cannot use is named in the error rather than passed over.
TEST(DocumentsSource, TheSpoolFollowsTmpdir) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kovo-spool-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  ::setenv("TMPDIR", folder.c_str(), 1);
  std::FILE* file = cli::anonymous_temporary_file();
  ASSERT_NE(file, nullptr);
  std::error_code error;
  const std::string where =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fileno(file)), error).string();
  EXPECT_EQ(where.rfind(folder.string() + "/", 0), 0u) << where;
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the file has no name there";
  std::fclose(file);

  cli::ByteSpool spool("the test's bytes", 0);
  ::setenv("TMPDIR", (folder / "missing").c_str(), 1);
  try {
    spool.append("x", 1);
    ADD_FAILURE() << "a missing TMPDIR was passed over";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("cannot make a temporary file in " + (folder / "missing").string()),
              std::string::npos)
        << refused.what();
  }

  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(cli::temporary_folder(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(cli::temporary_folder(), "/tmp");

  if (before) ::setenv("TMPDIR", saved.c_str(), 1);
  std::filesystem::remove_all(folder);
}

// Whether two argument structs hold the same values, bit for bit.
#define KOVO_SAME_FIELD(kind, name) same = same && same_value(a.name, b.name, #name, where);
bool same_value(std::int32_t a, std::int32_t b, const char* name, const std::string& where) {
  EXPECT_EQ(a, b) << where << " " << name;
  return a == b;
}
bool same_value(double a, double b, const char* name, const std::string& where) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << where << " " << name;
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool same_value(std::string_view a, std::string_view b, const char* name, const std::string& where) {
  EXPECT_EQ(a, b) << where << " " << name;
  return a == b;
}
bool same(const NotasArgs& a, const NotasArgs& b, const std::string& where) {
  bool same = true;
  KOVO_NOTAS_ARGS(KOVO_SAME_FIELD)
  return same;
}
bool same(const ItensNotasArgs& a, const ItensNotasArgs& b, const std::string& where) {
  bool same = true;
  KOVO_ITENSNOTAS_ARGS(KOVO_SAME_FIELD)
  return same;
}
bool same(const ContasNotasArgs& a, const ContasNotasArgs& b, const std::string& where) {
  bool same = true;
  KOVO_CONTASNOTAS_ARGS(KOVO_SAME_FIELD)
  return same;
}
bool same(const CupomArgs& a, const CupomArgs& b, const std::string& where) {
  bool same = true;
  KOVO_CUPOM_ARGS(KOVO_SAME_FIELD)
  return same;
}
#undef KOVO_SAME_FIELD

// Every field of every struct set to a value of its own (field number
// `seed` on), texts holding every byte 0x01-0xFF.
#define KOVO_FILL_FIELD(kind, name) fill(args.name, ++seed, texts);
void fill(std::int32_t& out, int seed, std::deque<std::string>&) { out = seed % 2 ? -seed * 1000003 : seed; }
void fill(double& out, int seed, std::deque<std::string>&) {
  out = seed % 3 == 0 ? -0.0 : seed % 3 == 1 ? seed / 7.0 : -1e300 * seed;
}
void fill(std::string_view& out, int seed, std::deque<std::string>& texts) {
  std::string text;
  for (int i = 0; i < seed * 5; ++i) text += static_cast<char>(1 + (seed * 31 + i) % 255);
  out = texts.emplace_back(std::move(text));
}
template <typename Args>
Args filled(int seed, std::deque<std::string>& texts);
template <>
NotasArgs filled(int seed, std::deque<std::string>& texts) {
  NotasArgs args{};
  KOVO_NOTAS_ARGS(KOVO_FILL_FIELD)
  return args;
}
template <>
ItensNotasArgs filled(int seed, std::deque<std::string>& texts) {
  ItensNotasArgs args{};
  KOVO_ITENSNOTAS_ARGS(KOVO_FILL_FIELD)
  return args;
}
template <>
ContasNotasArgs filled(int seed, std::deque<std::string>& texts) {
  ContasNotasArgs args{};
  KOVO_CONTASNOTAS_ARGS(KOVO_FILL_FIELD)
  return args;
}
template <>
CupomArgs filled(int seed, std::deque<std::string>& texts) {
  CupomArgs args{};
  KOVO_CUPOM_ARGS(KOVO_FILL_FIELD)
  return args;
}
#undef KOVO_FILL_FIELD

// The documents kept between the check and the registrations come back
// as they were read: every field of every kind (a negative zero, the
// largest amounts, texts of every byte), empty structs and lists, long
// lists, and a refused document in its place with its error; in memory
// and in the temporary file alike, at every replay.
TEST(DocumentsSource, KeptDocumentsComeBackAsRead) {
  std::deque<std::string> texts;
  std::vector<Document> documents(4);
  documents[0].nota = filled<NotasArgs>(0, texts);
  for (int i = 0; i < 3; ++i) {
    documents[0].itens.push_back(filled<ItensNotasArgs>(100 + i, texts));
    documents[0].parcelas.push_back(filled<ContasNotasArgs>(200 + i, texts));
    documents[0].cupons.push_back(filled<CupomArgs>(300 + i, texts));
  }
  // documents[1] is refused; documents[2] is empty; documents[3] has many empty items.
  for (int i = 0; i < 5000; ++i) documents[3].itens.push_back(ItensNotasArgs{});
  documents[3].nota.numero = 4;
  const DocumentError refusal(2, 9, "item 2, key \"quantid\": expects a number, got a text");
  for (std::size_t i = 0; i < documents.size(); ++i) {
    documents[i].position = static_cast<std::int64_t>(i) + 1;
    documents[i].line = static_cast<std::int64_t>(i) * 7 + 2;
  }

  for (const std::size_t in_memory : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
    cli::DocumentSpool spool("the test's documents", in_memory);
    for (const Document& d : documents) {
      if (d.position == 2) {
        spool.add_refused(d.position, d.line, refusal);
      } else {
        spool.add(d);
      }
    }
    for (int replay = 0; replay < 2; ++replay) {
      spool.rewind();
      for (const Document& expected : documents) {
        const std::string where = std::to_string(in_memory) + " bytes in memory, replay " +
                                  std::to_string(replay) + ", document " + std::to_string(expected.position);
        Document got;
        std::optional<DocumentError> refused;
        ASSERT_TRUE(spool.next(got, refused)) << where;
        EXPECT_EQ(got.position, expected.position) << where;
        EXPECT_EQ(got.line, expected.line) << where;
        if (expected.position == 2) {
          ASSERT_TRUE(refused.has_value()) << where;
          EXPECT_STREQ(refused->what(), refusal.what()) << where;
          continue;
        }
        ASSERT_FALSE(refused.has_value()) << where;
        EXPECT_TRUE(same(got.nota, expected.nota, where + " header"));
        ASSERT_EQ(got.itens.size(), expected.itens.size()) << where;
        for (std::size_t i = 0; i < got.itens.size(); ++i) {
          if (!same(got.itens[i], expected.itens[i], where + " item " + std::to_string(i + 1))) break;
        }
        ASSERT_EQ(got.parcelas.size(), expected.parcelas.size()) << where;
        for (std::size_t i = 0; i < got.parcelas.size(); ++i) same(got.parcelas[i], expected.parcelas[i], where);
        ASSERT_EQ(got.cupons.size(), expected.cupons.size()) << where;
        for (std::size_t i = 0; i < got.cupons.size(); ++i) same(got.cupons[i], expected.cupons[i], where);
      }
      Document end;
      std::optional<DocumentError> refused;
      EXPECT_FALSE(spool.next(end, refused));
    }
  }
}

}  // namespace
}  // namespace kovo::test
