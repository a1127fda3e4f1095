// The helpers a C host fills its argument structs with, and the versions,
// through libkovolink's exported functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kovolink.h"

namespace {

// A text returned by the library, released when the test is done with it.
struct Owned {
  char* text = nullptr;
  ~Owned() { kovo_free(text); }
};

TEST(CApiHelpers, Windows1252FromUtf8ConvertsWhatItCanHoldAndBack) {
  const struct {
    const char* utf8;
    const char* windows1252;
  } cases[] = {
      {"A\xC3\x87\xC3\x83O", "A\xC7\xC3O"},                         // AÇÃO
      {"\xE2\x82\xAC 9,90 \xE2\x80\x94 n\xC2\xBA 5", "\x80 9,90 \x97 n\xBA 5"},  // € — º
      {"", ""},
  };
  for (const auto& c : cases) {
    char* err = nullptr;
    Owned converted{kovo_windows1252_from_utf8(c.utf8, &err)};
    ASSERT_NE(converted.text, nullptr) << c.utf8 << ": " << err;
    EXPECT_STREQ(converted.text, c.windows1252);
    Owned back{kovo_utf8_from_windows1252(converted.text, &err)};
    ASSERT_NE(back.text, nullptr);
    EXPECT_STREQ(back.text, c.utf8);
    EXPECT_EQ(err, nullptr);
  }
  Owned empty{kovo_windows1252_from_utf8(nullptr, nullptr)};
  ASSERT_NE(empty.text, nullptr);
  EXPECT_STREQ(empty.text, "");
}

TEST(CApiHelpers, Windows1252FromUtf8RefusesWhatItCannotHoldAndSaysWhere) {
  const struct {
    const char* utf8;
    const char* message;
  } cases[] = {
      {"caf\xC3\xA9 \xE4\xB8\xAD", "character 6 (byte 7), U+4E2D, cannot be written in Windows-1252"},
      {"\xF0\x9F\x98\x80", "character 1 (byte 1), U+1F600, cannot be written in Windows-1252"},
      {"ok \xFF", "not UTF-8: character 4 (byte 4) is no valid UTF-8 sequence"},
      {"\xC3", "not UTF-8: character 1 (byte 1) is no valid UTF-8 sequence"},
  };
  for (const auto& c : cases) {
    char* err = static_cast<char*>(std::malloc(8));  // an earlier message is released, not leaked
    std::strcpy(err, "earlier");
    EXPECT_EQ(kovo_windows1252_from_utf8(c.utf8, &err), nullptr) << c.utf8;
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err, c.message);
    kovo_free(err);
  }
  EXPECT_EQ(kovo_windows1252_from_utf8("\xE4\xB8\xAD", nullptr), nullptr);
}

TEST(CApiHelpers, DateFromIso8601GivesTheDayCountOrSaysWhatIsWrong) {
  const struct {
    const char* text;
    double date;
  } good[] = {{"2024-03-07", 45358}, {"2024-03-07T18:00", 45358.75}, {"2024-03-07 18:00:00", 45358.75},
              {"06:00", 0.25}, {"1899-12-29T06:00", -1.25}};
  for (const auto& c : good) {
    double date = -7;
    char* err = nullptr;
    EXPECT_EQ(kovo_date_from_iso8601(c.text, &date, &err), KOVO_OK) << c.text << ": " << err;
    EXPECT_EQ(date, c.date) << c.text;
    EXPECT_EQ(err, nullptr);
  }
  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"07/03/2024", "'07/03/2024': expected a date as YYYY-MM-DD"},
             {"2023-02-29", "'2023-02-29': day 29 out of range for 2023-02"},
             {"2024-03-07T12:00Z", "'2024-03-07T12:00Z': time zones are not supported (the stored value has none)"}};
  for (const auto& c : bad) {
    double date = -7;
    char* err = nullptr;
    EXPECT_EQ(kovo_date_from_iso8601(c.text, &date, &err), KOVO_ERROR) << c.text;
    EXPECT_EQ(date, -7) << "left as it was";
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err, c.message);
    kovo_free(err);
  }
  double date = 0;
  char* err = nullptr;
  EXPECT_EQ(kovo_date_from_iso8601(nullptr, &date, &err), KOVO_ERROR);
  EXPECT_STREQ(err, "no date text (NULL)");
  EXPECT_EQ(kovo_date_from_iso8601("2024-03-07", nullptr, &err), KOVO_ERROR);
  EXPECT_STREQ(err, "no place for the date (NULL)");
  kovo_free(err);
}

TEST(CApiVersion, TheLibraryTheHeaderAndTheToolTellOneVersion) {
  const std::string digits = std::to_string(KOVO_VERSION_MAJOR) + "." + std::to_string(KOVO_VERSION_MINOR) +
                             "." + std::to_string(KOVO_VERSION_PATCH);
  EXPECT_EQ(std::string(KOVO_VERSION), digits);
  EXPECT_EQ(std::string(kovo_version()), digits);
  for (const char* option : {"--version", "-V"}) {
    const std::string command = std::string("'") + KOVOLINK_EXE + "' " + option;
    std::FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, tool) != nullptr;
    EXPECT_EQ(pclose(tool), 0) << option;
    ASSERT_TRUE(read) << option;
    EXPECT_EQ(std::string(line), "kovolink " + digits + "\n") << option;
  }
}

}  // namespace
