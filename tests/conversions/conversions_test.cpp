// Host values into the library's forms: UTF-8 text into Windows-1252 and
// back, ISO 8601 dates and times into day counts.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "conversions/day_count.h"
#include "conversions/windows1252.h"

namespace kovo {
namespace {

TEST(Windows1252, ConvertsEveryCharacterItHolds) {
  const struct {
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {"CAIXA D'AGUA", "CAIXA D'AGUA"},
      {"A\xC3\x87\xC3\x83O", "A\xC7\xC3O"},                  // AÇÃO
      {"\xE2\x82\xAC \xE2\x80\x94 \xE2\x84\xA2", "\x80 \x97 \x99"},  // € — ™
      {"\xC5\xB8\xC3\xBF", "\x9F\xFF"},                      // Ÿ ÿ
      {"\xC2\x81\xC2\x9D", "\x81\x9D"},                      // the undefined bytes as C1 controls
      {"\xC2\xA0\xC2\xBA", "\xA0\xBA"},                      // no-break space, º
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(utf8_to_windows1252(c.utf8, out).has_value()) << c.utf8;
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(windows1252_to_utf8(out), c.utf8);
  }
}

TEST(Windows1252, NamesTheFirstCharacterItCannotHold) {
  const struct {
    const char* utf8;
    char32_t bad;
  } cases[] = {
      {"ok \xE4\xB8\xAD", 0x4E2D},             // 中
      {"\xC4\x80", 0x0100},                    // Ā
      {"\xF0\x9F\x98\x80", 0x1F600},           // emoji
      {"\xE2\x80\x8B", 0x200B},                // zero-width space
      {"bad \xFF byte", 0xFFFD},               // not UTF-8 at all
  };
  for (const auto& c : cases) {
    std::string out;
    const auto bad = utf8_to_windows1252(c.utf8, out);
    ASSERT_TRUE(bad.has_value()) << c.utf8;
    EXPECT_EQ(*bad, c.bad);
  }
  EXPECT_EQ(code_point_name(0x4E2D), "U+4E2D");
  EXPECT_EQ(code_point_name(0x1F600), "U+1F600");
  EXPECT_EQ(code_point_name(0xE7), "U+00E7");
}

// Messages of unknown encoding: UTF-8 where it is well formed, every other
// byte Windows-1252, and both in one text.
TEST(Windows1252, ReadsTextOfAnyEncoding) {
  const struct {
    std::string bytes;
    std::string windows1252;
    std::string utf8;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"autentificaci\xC3\xB3n \xC2\xABkovo\xC2\xBB", "autentificaci\xF3n \xABkovo\xBB",
       "autentificaci\xC3\xB3n \xC2\xABkovo\xC2\xBB"},
      {"Conex\xE3o recusada", "Conex\xE3o recusada", "Conex\xC3\xA3o recusada"},
      {"Conex\xC3\xA3o: autentificaci\xF3n \x80", "Conex\xE3o: autentificaci\xF3n \x80",
       "Conex\xC3\xA3o: autentificaci\xC3\xB3n \xE2\x82\xAC"},
      // No Windows-1252 form: a stand-in, never the UTF-8 bytes.
      {"\xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x82\xAC", "? ? \x80", "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xE2\x82\xAC"},
      // A sequence cut short is bytes of its own.
      {"fim \xC3", "fim \xC3", "fim \xC3\x83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(windows1252_from_any(c.bytes), c.windows1252);
    EXPECT_EQ(utf8_from_any(c.bytes), c.utf8);
  }
}

TEST(DayCount, ReadsIso8601DatesAndTimes) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"1899-12-30", 0},
      {"2024-03-07", 45358},
      {"2024-03-07T18:00:00", 45358.75},
      {"2024-03-07 18:00", 45358.75},
      {"2024-03-07T18:00:00.250", 45358 + (18 * 3600 + 0.25) / 86400},
      {"2024-03-07T18:00:00,5", 45358 + (18 * 3600 + 0.5) / 86400},
      {"2024-03-07T18:00:00.250000000", 45358 + (18 * 3600 + 0.25) / 86400},  // zeros past the millisecond
      {"18:00:00", 0.75},
      {"06:00", 0.25},
      {"2000-02-29", 36585},
      {"1900-03-01", 61},
      {"1899-12-29T06:00", -1.25},  // before day 0 the time counts away from zero
      {"0001-01-01", -693593},
      {"9999-12-31", 2958465},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_iso_datetime(c.text);
    ASSERT_TRUE(std::holds_alternative<double>(parsed)) << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<double>(parsed), c.expected) << c.text;
  }
}

TEST(DayCount, SaysWhatIsWrongWithABadDate) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"07/03/2024", "expected a date as YYYY-MM-DD"},
      {"2024-3-7", "expected a date as YYYY-MM-DD"},
      {"2024-13-01", "month 13 out of range"},
      {"2023-02-29", "day 29 out of range for 2023-02"},
      {"2024-04-31", "day 31 out of range"},
      {"0000-01-01", "year 0000 out of range"},
      {"2024-03-07T24:00", "hour 24 out of range"},
      {"2024-03-07T12:60", "minute 60 out of range"},
      {"2024-03-07T12:00:60", "second 60 out of range"},
      {"2024-03-07T12:00:00Z", "time zones are not supported"},
      {"2024-03-07T12:00:00-03:00", "time zones are not supported"},
      {"2024-03-07T12", "expected the time as hh:mm"},
      {"2024-03-07x", "expected 'T' and a time after the date"},
      {"12:00:00.", "expected the decimals of a second"},
      {"12:00:00.0001", "more precise than a millisecond"},
      {"2024-03-07T23:59:59.9995", "more precise than a millisecond"},
      {"", "expected a date as YYYY-MM-DD"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_iso_datetime(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos)
        << c.text << ": " << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace kovo
