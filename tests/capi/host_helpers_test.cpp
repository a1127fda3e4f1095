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

TEST(CApiHelpers, Utf16ConvertsWhatWindows1252HoldsAndRefusesTheRestSayingWhere) {
  // AÇÃO € — º, and every byte's round trip through UTF-16.
  const std::u16string accents = u"A\u00C7\u00C3O \u20AC \u2014 \u00BA";
  char* err = nullptr;
  Owned converted{kovo_windows1252_from_utf16(reinterpret_cast<const uint16_t*>(accents.c_str()), &err)};
  ASSERT_NE(converted.text, nullptr) << err;
  EXPECT_STREQ(converted.text, "A\xC7\xC3O \x80 \x97 \xBA");
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  uint16_t* wide = kovo_utf16_from_windows1252(every_byte.c_str(), &err);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0x80 - 1], 0x20AC);
  EXPECT_EQ(wide[0xE7 - 1], 0x00E7);
  EXPECT_EQ(wide[255], 0);
  Owned back{kovo_windows1252_from_utf16(wide, &err)};
  kovo_free(wide);
  ASSERT_NE(back.text, nullptr);
  EXPECT_EQ(std::string(back.text), every_byte);
  Owned empty{kovo_windows1252_from_utf16(nullptr, &err)};
  ASSERT_NE(empty.text, nullptr);
  EXPECT_STREQ(empty.text, "");
  EXPECT_EQ(err, nullptr);

  const struct {
    std::u16string utf16;
    const char* message;
  } refused[] = {
      {u"caf\u00E9 \u4E2D", "character 6 (UTF-16 unit 6), U+4E2D, cannot be written in Windows-1252"},
      {u"x\U0001F600", "character 2 (UTF-16 unit 2), U+1F600, cannot be written in Windows-1252"},
      {std::u16string(u"ok ") + char16_t{0xD800} + u"x", "not UTF-16: character 4 (UTF-16 unit 4) is a surrogate without its pair"},
      {std::u16string(1, char16_t{0xDC00}), "not UTF-16: character 1 (UTF-16 unit 1) is a surrogate without its pair"},
  };
  for (const auto& c : refused) {
    char* why = nullptr;
    EXPECT_EQ(kovo_windows1252_from_utf16(reinterpret_cast<const uint16_t*>(c.utf16.c_str()), &why), nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, c.message);
    kovo_free(why);
  }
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
