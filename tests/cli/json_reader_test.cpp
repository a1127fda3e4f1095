// The document reader: JSON syntax, and documents read into the argument
// structs with errors that name the document and the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>
#include <string>

#include "cli/documents.h"
#include "cli/json.h"

namespace kovo {
namespace {

TEST(Json, ReadsEveryKindOfValue) {
  const json::Value v = json::parse(
      "\xEF\xBB\xBF{\"a\": [1, -2.5e3, true, false, null],\n \"b\": \"x\\u00e7\\\"\\\\\\/\\n\\uD83D\\uDE00\", \"c\": {}}");
  ASSERT_EQ(v.kind, json::Value::Kind::Object);
  const json::Value& a = *v.find("a");
  ASSERT_EQ(a.items.size(), 5u);
  EXPECT_EQ(a.items[0].text, "1");
  EXPECT_EQ(a.items[1].text, "-2.5e3");
  EXPECT_TRUE(a.items[2].boolean);
  EXPECT_EQ(a.items[3].kind, json::Value::Kind::Boolean);
  EXPECT_EQ(a.items[4].kind, json::Value::Kind::Null);
  EXPECT_EQ(v.find("b")->text, "x\xC3\xA7\"\\/\n\xF0\x9F\x98\x80");
  EXPECT_EQ(v.find("b")->line, 2);
  EXPECT_EQ(v.find("c")->kind, json::Value::Kind::Object);
  EXPECT_EQ(v.find("missing"), nullptr);
}

struct SyntaxCase {
  const char* input;
  int line;
  int column;
  const char* message;
};

TEST(Json, SyntaxErrorsGiveLineColumnAndReason) {
  const SyntaxCase cases[] = {
      {"", 1, 1, "expected a value, found (end of input)"},
      {"[1, 2", 1, 6, "expected ',' or ']' in an array"},
      {"[1,]", 1, 4, "expected a value, found ']'"},
      {"{\"a\": 1,\n \"a\": 2}", 2, 2, "duplicate key \"a\""},
      {"{a: 1}", 1, 2, "expected a key in double quotes"},
      {"[01]", 1, 3, "may not start with 0"},
      {"[1.]", 1, 4, "expected a digit after the decimal point"},
      {"[1e+]", 1, 5, "expected a digit in the exponent, found ']'"},
      {"[1E]", 1, 4, "expected a digit in the exponent, found ']'"},
      {"[1e+-2]", 1, 5, "expected a digit in the exponent, found '-'"},
      {"[\"tab\there\"]", 1, 6, "control character 0x09 inside a text"},
      {"[\"\\x\"]", 1, 4, "unknown escape \\x"},
      {"[\"\\uD800\"]", 1, 9, "without its low half"},
      {"[\"\xC3\"]", 1, 3, "invalid UTF-8 sequence"},
      {"[\"\xC0\xAF\"]", 1, 3, "invalid UTF-8 byte 0xC0"},
      {"[\"\xE2\x82", 1, 3, "truncated UTF-8 character"},
      {"[\"\xE0\x80\xAF\"]", 1, 3, "invalid UTF-8 sequence"},      // overlong
      {"[\"\xE0\x9F\xBF\"]", 1, 3, "invalid UTF-8 sequence"},      // the last overlong of three bytes
      {"[\"\xF0\x8F\xBF\xBF\"]", 1, 3, "invalid UTF-8 sequence"},  // the last overlong of four
      {"[\"\xED\xA0\x80\"]", 1, 3, "invalid UTF-8 sequence"},      // a surrogate
      {"[\"\xF4\x90\x80\x80\"]", 1, 3, "invalid UTF-8 sequence"},  // past U+10FFFF
      {"[\"open", 1, 7, "unterminated text"},
      {"[tru]", 1, 2, "unexpected character 't'"},
      {"[1] [2]", 1, 5, "unexpected text after the end of the document"},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      json::parse(c.input);
      ADD_FAILURE() << "parsed";
    } catch (const json::ParseError& error) {
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.column(), c.column);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(Json, RefusesNestingDeeperThanTheLimit) {
  const std::string deep(json::kMaxDepth + 1, '[');
  EXPECT_THROW(json::parse(deep + std::string(json::kMaxDepth + 1, ']')), json::ParseError);
  const std::string fits(json::kMaxDepth, '[');
  EXPECT_NO_THROW(json::parse(fits + std::string(json::kMaxDepth, ']')));
}

// A document as the tool reads it: from a file, straight into its structs.
Document read(const std::string& text) {
  const std::string file = "[" + text + "]";
  json::TextInput input(file);
  DocumentStream stream(input);
  Document d;
  if (!stream.next(d, 1)) throw std::logic_error("no document");
  return d;
}

TEST(Documents, FillsTheArgumentStructsAndLeavesTheRestEmpty) {
  Document d = read(R"({
    "numero": 1001, "modelo": "55", "obs1": "A\u00c7\u00c3O", "dataemissao": "2024-03-07",
    "horasaida": 0.75, "totalnota": 608.4, "coo": -7, "basecreditoicms": 1e-400, "obs2": null,
    "itens": [{"refvenda": "PAR-14-2", "quantid": 4, "tanque_desc": 2147483647}, {}],
    "parcelas": [{"parcela": 1, "datavc": "2024-04-06T23:59:59.999", "valor": 304.2}],
    "cupons": [{"coo": 4513, "idimpressora": 2}]
  })");
  EXPECT_EQ(d.nota.numero, 1001);
  EXPECT_EQ(d.nota.modelo, "55");
  EXPECT_EQ(d.nota.obs1, "A\xC7\xC3O");
  EXPECT_EQ(d.nota.obs2, "");
  EXPECT_EQ(d.nota.serie, "");
  EXPECT_EQ(d.nota.dataemissao, 45358);
  EXPECT_EQ(d.nota.horasaida, 0.75);
  EXPECT_EQ(d.nota.datasaida, 0);
  EXPECT_EQ(d.nota.totalnota, 608.4);
  EXPECT_EQ(d.nota.coo, -7);
  EXPECT_EQ(d.nota.basecreditoicms, 0);  // an underflow is zero, not an error
  ASSERT_EQ(d.itens.size(), 2u);
  EXPECT_EQ(d.itens[0].refvenda, "PAR-14-2");
  EXPECT_EQ(d.itens[0].quantid, 4);
  EXPECT_EQ(d.itens[0].tanque_desc, 2147483647);
  EXPECT_EQ(d.itens[1].refvenda, "");
  ASSERT_EQ(d.parcelas.size(), 1u);
  EXPECT_EQ(d.parcelas[0].parcela, 1);
  EXPECT_NEAR(d.parcelas[0].datavc, 45388.99999998843, 1e-9);
  EXPECT_EQ(d.parcelas[0].valor, 304.2);
  ASSERT_EQ(d.cupons.size(), 1u);
  EXPECT_EQ(d.cupons[0].coo, 4513);
  EXPECT_EQ(d.cupons[0].idimpressora, 2);

  // The texts stay valid when the document moves.
  Document moved = std::move(d);
  EXPECT_EQ(moved.nota.obs1, "A\xC7\xC3O");
  EXPECT_EQ(moved.itens[0].refvenda, "PAR-14-2");
}

TEST(Documents, ErrorsNameTheDocumentAndTheKey) {
  const struct {
    const char* document;
    const char* message;
  } cases[] = {
      {R"({"numro": 1})", R"(document 1 (line 1): key "numro": unknown key)"},
      {R"({"numero": "1001"})", R"(key "numero": expects an integer, got a text)"},
      {R"({"numero": 1001.5})", R"(key "numero": expects an integer, got 1001.5)"},
      {R"({"numero": 2147483648})", R"(key "numero": integer 2147483648 out of the 32-bit range)"},
      {R"({"numero": -2147483649})", R"(key "numero": integer -2147483649 out of the 32-bit range)"},
      {R"({"modelo": 55})", R"(key "modelo": expects a text, got the number 55)"},
      {R"({"obs1": "\u4e2d"})", R"(key "obs1": character U+4E2D cannot be written in Windows-1252)"},
      {R"({"obs1": "a\u0000b"})", R"(key "obs1": a text may not hold the character U+0000)"},
      {R"({"totalnota": "608.40"})", R"(key "totalnota": expects a number, got a text)"},
      {R"({"totalnota": 1e400})", R"(key "totalnota": number 1e400 out of the range of a double)"},
      {R"({"dataemissao": "07/03/2024"})", R"(key "dataemissao": "07/03/2024" is not an ISO 8601 date)"},
      {R"({"dataemissao": true})", R"(key "dataemissao": expects an ISO 8601 date text or a day-count number, got true)"},
      {R"({"itens": {}})", R"(key "itens": expects an array of objects, got an object)"},
      {R"({"itens": [{}, 3]})", R"(document 1 (line 1): item 2: expects an object, got the number 3)"},
      {R"({"itens": [{"idnota": 5}]})", R"(item 1, key "idnota": unknown key)"},
      {R"({"itens": [{"quantid": "2"}]})", R"(item 1, key "quantid": expects a number, got a text)"},
      {R"({"parcelas": [{"datavc": "2024-02-30"}]})", R"(parcela 1, key "datavc": "2024-02-30" is not an ISO 8601 date or time: day 30)"},
      {R"({"cupons": [{"coo": 1, "impressora": 2}]})", R"(cupom 1, key "impressora": unknown key)"},
      {R"([1])", R"(document 1 (line 1): expects an object, got an array)"},
  };
  for (const auto& c : cases) {
    try {
      read(c.document);
      ADD_FAILURE() << c.document << " was accepted";
    } catch (const DocumentError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.document << "\n  gave: " << error.what();
    }
  }
}

TEST(Documents, NumbersAreTheCorrectlyRoundedDoubleOrRefused) {
  const std::string zeros(400, '0');
  const struct {
    std::string number;
    double expected;
  } exact[] = {
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
      {"9007199254740993", 9007199254740992.0},                      // a tie, to even
      {"9007199254740993." + zeros + "1", 9007199254740994.0},       // just above the tie, 400 digits later
      {"0." + zeros + "1e401", 1.0},
      {"1" + zeros + "e-400", 1.0},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},         // the smallest subnormal
      {"1e-400", 0.0},                                              // below it: zero, as rounded
      {"-1e-400", -0.0},
      {"1e-99999999999999999999999", 0.0},
      // An exponent may carry either sign, or none, after e or E.
      {"1e+5", 100000.0},
      {"2.5E+1", 25.0},
      {"-2.5E-1", -0.25},
      {"7E2", 700.0},
      {"0e+0", 0.0},
  };
  for (const auto& c : exact) {
    const Document d = read_document(json::parse("{\"totalnota\": " + c.number + "}"), 1);
    EXPECT_EQ(d.nota.totalnota, c.expected) << c.number.substr(0, 40);
    EXPECT_EQ(std::signbit(d.nota.totalnota), std::signbit(c.expected)) << c.number.substr(0, 40);
  }
  const std::string refused[] = {
      "1e400",
      "-1e309",
      "1" + zeros + "e-1",          // about 1E399 whatever the exponent's sign
      "0.00001" + zeros + "e99999999999999999999",
      "17976931348623159e292",      // rounds past the largest double
  };
  for (const std::string& number : refused) {
    try {
      read_document(json::parse("{\"totalnota\": " + number + "}"), 1);
      ADD_FAILURE() << number << " was accepted";
    } catch (const DocumentError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("out of the range of a double"), std::string::npos) << message;
      EXPECT_LT(message.size(), 200u) << "a long number is shown cut";
    }
  }
}

// Most amounts are read without from_chars (digits making an integer of
// at most 2^53, scaled by an exact power of ten); every number must still
// come out as from_chars gives it, on both sides of those limits.
TEST(Documents, NumbersReadDirectlyAgreeWithFromChars) {
  std::vector<std::string> numbers = {
      "0", "-0", "0.0", "-0.000", "645.1635480000001", "668.2935480000001", "9007199254740992",
      "9007199254740993", "-9007199254740993", "9007199254740992e1", "900719925474099.2", "1e22", "1e23",
      "1e-22", "1e-23", "123456789012345678e-5", "0.30000000000000004", "4.35", "1.005", "2.675",
      "99999999999999999999", "1.7976931348623157e308", "5e-324", "0.1e1", "10E-1", "1.5e+2", "-3.25E-2"};
  std::mt19937_64 random(20261213);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 18);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + random() % 10);
    const auto point = static_cast<std::size_t>(random() % static_cast<unsigned>(digits + 1));
    std::string whole = mantissa.substr(0, point);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    std::string number = (random() % 2 ? "-" : "") + (whole.empty() ? "0" : whole);
    if (point < mantissa.size()) number += "." + mantissa.substr(point);
    if (random() % 3 == 0) number += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    numbers.push_back(number);
  }
  for (const std::string& number : numbers) {
    double expected = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), expected);
    const std::string file = "[{\"totalnota\": " + number + "}]";
    json::TextInput input(file);
    DocumentStream stream(input);
    Document read;
    ASSERT_TRUE(stream.next(read, 1)) << number;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.nota.totalnota), std::bit_cast<std::uint64_t>(expected)) << number;
  }
}

// The reader takes its file 64 KiB at a time and views keys, texts and
// numbers in place where it can: every value is read exactly wherever the
// boundary falls, before, inside or after it.
TEST(Documents, ValuesAcrossTheReadersBufferAreReadExactly) {
  constexpr std::size_t kChunk = 64 * 1024;
  const std::string tail =
      R"("numero": 1234567, "serie": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "naturezaoperacao": "S\u00c3O", )"
      R"("totalnota": 645.1635480000001, "itens": [{"quantid": 2.5e1, "descricaoproduto": "PARAFUSO"}]})";
  for (std::size_t shift = 0; shift < tail.size() + 4; ++shift) {
    const std::string head = R"([{"obsadicionais": ")";
    const std::string padding(kChunk - head.size() - 4 - tail.size() + shift, 'x');
    const std::string file = head + padding + "\", " + tail + "]";
    json::TextInput input(file);
    DocumentStream stream(input);
    Document read;
    ASSERT_TRUE(stream.next(read, 1)) << shift;
    EXPECT_EQ(read.nota.obsadicionais, padding) << shift;
    EXPECT_EQ(read.nota.numero, 1234567) << shift;
    EXPECT_EQ(read.nota.serie, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") << shift;
    EXPECT_EQ(read.nota.naturezaoperacao, "S\xC3O") << shift;
    EXPECT_EQ(read.nota.totalnota, 645.1635480000001) << shift;
    ASSERT_EQ(read.itens.size(), 1u) << shift;
    EXPECT_EQ(read.itens[0].quantid, 25.0) << shift;
    EXPECT_EQ(read.itens[0].descricaoproduto, "PARAFUSO") << shift;
    EXPECT_FALSE(stream.next(read, 2)) << shift;
  }
}

TEST(Documents, MessagesShowKeysAndTextsSafely) {
  const struct {
    std::string document;
    const char* message;
  } cases[] = {
      {R"({"a\u001b[2J\rdocument 9: registered": 1})", R"(key "a\u001B[2J\rdocument 9: registered": unknown key)"},
      {R"({"x\u202e\u0085": 1})", R"(key "x\u202E\u0085": unknown key)"},
      {"{\"" + std::string(100, 'k') + "\": 1}", "key \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk\"...: unknown key"},
      {R"({"dataemissao": "2024\n-01-01"})", R"(key "dataemissao": "2024\n-01-01" is not an ISO 8601 date)"},
      {R"({"numero": 1.)" + std::string(100, '5') + "}", "expects an integer, got 1.555"},
  };
  for (const auto& c : cases) {
    try {
      read_document(json::parse(c.document), 1);
      ADD_FAILURE() << c.document;
    } catch (const DocumentError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      for (const char ch : message) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << message;
      EXPECT_LT(message.size(), 200u) << message;
    }
  }
}

TEST(Json, DuplicateKeysAreFoundInBigObjects) {
  std::string object = "{";
  for (int i = 0; i < 1000; ++i) object += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  EXPECT_EQ(json::parse(object + "\"last\": 0}").members.size(), 1001u);
  try {
    json::parse(object + "\"k500\": 0}");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const json::ParseError& error) {
    EXPECT_NE(std::string(error.what()).find("duplicate key \"k500\""), std::string::npos) << error.what();
  }
}

// Each escape, and the code points at each edge of the surrogates and of
// UTF-8's lengths: read as its character, or refused.
TEST(Json, EachEscapeAndEachEdgeOfAnEscapedCodePoint) {
  const struct {
    const char* written;
    const char* read;  // null: refused
  } cases[] = {
      {R"(\")", "\""},
      {R"(\\)", "\\"},
      {R"(\/)", "/"},
      {R"(\b)", "\b"},
      {R"(\f)", "\f"},
      {R"(\n)", "\n"},
      {R"(\r)", "\r"},
      {R"(\t)", "\t"},
      {R"(\u001F)", "\x1F"},
      {R"(\u007F)", "\x7F"},
      {R"(\u0080)", "\xC2\x80"},
      {R"(\u07FF)", "\xDF\xBF"},
      {R"(\u0800)", "\xE0\xA0\x80"},
      {R"(\uD7FF)", "\xED\x9F\xBF"},
      {R"(\uE000)", "\xEE\x80\x80"},
      {R"(\uFFFF)", "\xEF\xBF\xBF"},
      {R"(\uD800\uDC00)", "\xF0\x90\x80\x80"},
      {R"(\uD800\uDFFF)", "\xF0\x90\x8F\xBF"},
      {R"(\uDBFF\uDC00)", "\xF4\x8F\xB0\x80"},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\uDC00)", nullptr},
      {R"(\uDFFF)", nullptr},
      {R"(\uD800)", nullptr},
      {R"(\uDBFF\u0041)", nullptr},
      {R"(\uD800\uDBFF)", nullptr},
      {R"(\uD800\uE000)", nullptr},
      {R"(\u12)", nullptr},
      {R"(\a)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string file = std::string("[\"") + c.written + "\"]";
    if (c.read == nullptr) {
      EXPECT_THROW(json::parse(file), json::ParseError);
    } else {
      EXPECT_EQ(json::parse(file).items.at(0).text, c.read);
    }
  }
}

// The number grammar at each of its edges, read where the buffer holds the
// whole number and where it ends inside one: kept as written, or refused.
TEST(Json, EachEdgeOfTheNumberGrammar) {
  const struct {
    const char* written;
    bool accepted;
  } cases[] = {
      {"0", true},     {"-0", true},     {"10", true},    {"0.5", true},   {"-0.5e-3", true}, {"1e5", true},
      {"1E+5", true},  {"1e-5", true},   {"0e0", true},   {"01", false},   {"-01", false},    {"00", false},
      {"-", false},    {"+1", false},    {".5", false},   {"1.", false},   {"1.e5", false},   {"1e", false},
      {"1e+", false},  {"1e-", false},   {"-a", false},   {"0x1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    for (const bool at_the_end : {false, true}) {
      // At the end of the input the number is the last thing read.
      const std::string file = at_the_end ? std::string(c.written) : "[" + std::string(c.written) + "]";
      if (!c.accepted) {
        EXPECT_THROW(json::parse(file), json::ParseError) << (at_the_end ? "at the end" : "in an array");
        continue;
      }
      const json::Value value = json::parse(file);
      const json::Value& number = at_the_end ? value : value.items.at(0);
      EXPECT_EQ(number.kind, json::Value::Kind::Number);
      EXPECT_EQ(number.text, c.written);
    }
    // Read in place, as the documents' fields are: followed by a blank the
    // number is viewed in the buffer, at the end it is read apart.
    for (const std::string& file : {std::string(c.written) + " ", std::string(c.written)}) {
      json::TextInput input(file);
      json::Reader reader(input);
      json::Scalar scalar;
      try {
        reader.scalar(scalar, 0);
        reader.expect_end();
        EXPECT_TRUE(c.accepted) << "read in place: '" << file << "'";
        EXPECT_EQ(scalar.kind, json::Value::Kind::Number);
      } catch (const json::ParseError& error) {
        EXPECT_FALSE(c.accepted) << "read in place: '" << file << "': " << error.what();
        // With the reason a whole reading gives.
        try {
          json::parse(file);
        } catch (const json::ParseError& whole) {
          EXPECT_STREQ(error.what(), whole.what()) << "read in place: '" << file << "'";
        }
      }
    }
  }
}

// Texts are taken in runs of bytes that stand for themselves: whatever
// its place in a long text, a character that needs a look of its own
// (a quote or backslash escape, a UTF-8 character, a control character,
// DEL which JSON allows) is read as such, and a control character or a
// malformed UTF-8 character is reported where it stands.
TEST(Json, EveryPlaceInALongTextIsReadExactly) {
  struct Special {
    std::string written;  // in the JSON text
    std::string read;     // the UTF-8 it stands for; empty: a syntax error
  };
  const Special specials[] = {
      {"\\\"", "\""}, {"\\\\", "\\"}, {"\xC3\xA7", "\xC3\xA7"}, {"\x7F", "\x7F"}, {"\x01", ""}, {"\x1F", ""},
      {"\xC0\xAF", ""},  // an overlong UTF-8 form: refused like a control character
  };
  for (const Special& special : specials) {
    for (std::size_t place = 0; place < 20; ++place) {
      const std::string before(place, 'a');
      const std::string after(19 - place, 'b');
      const std::string file = "[\"" + before + special.written + after + "\"]";
      if (special.read.empty()) {
        try {
          json::parse(file);
          ADD_FAILURE() << "bad byte accepted at " << place;
        } catch (const json::ParseError& error) {
          EXPECT_EQ(error.column(), static_cast<std::int64_t>(place) + 3) << error.what();
        }
        continue;
      }
      const json::Value v = json::parse(file);
      ASSERT_EQ(v.items.size(), 1u);
      EXPECT_EQ(v.items[0].text, before + special.read + after) << "at " << place;
    }
  }
}

// The check that passes over a document keeps the keys of each open
// object in room it reuses from object to object: a key seen in an
// earlier object is no duplicate in the next, whatever their sizes, and a
// duplicate is found on either side of the point where a growing object
// starts to be indexed.
TEST(Json, CheckingFindsDuplicateKeysInEveryObjectOfAList) {
  const auto object = [](int keys, int duplicate_of = -1) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) text += "\"k" + std::to_string(i) + "\": \"v\", ";
    text += duplicate_of >= 0 ? "\"k" + std::to_string(duplicate_of) + "\": 0}" : "\"end\": 0}";
    return text;
  };
  struct Case {
    std::vector<std::string> objects;  // the elements of one array, in order
    int bad = -1;                      // the element with the duplicate
    std::string key;
  };
  const Case cases[] = {
      {{object(0), object(1), object(14), object(15), object(16), object(17), object(300), object(5000)}, -1, ""},
      {{object(5000), object(3), object(200), object(20), object(16)}, -1, ""},
      {{object(15, 0)}, 0, "k0"},
      {{object(16, 15)}, 0, "k15"},
      {{object(17, 0)}, 0, "k0"},
      {{object(16, 3)}, 0, "k3"},
      {{object(5000), object(40, 39)}, 1, "k39"},
      {{object(100), object(100), object(2000, 1999)}, 2, "k1999"},
      {{object(5000, 4000)}, 0, "k4000"},
  };
  for (const Case& c : cases) {
    std::string file = "[";
    int line_of_bad = 0;
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
      file += (i ? ",\n" : "\n") + c.objects[i];
      if (static_cast<int>(i) == c.bad) line_of_bad = static_cast<int>(i) + 2;
    }
    file += "\n]";
    json::TextInput input(file);
    json::Reader reader(input);
    if (c.bad < 0) {
      EXPECT_NO_THROW(reader.skip_value()) << c.objects.size() << " objects";
      continue;
    }
    try {
      reader.skip_value();
      ADD_FAILURE() << "duplicate " << c.key << " accepted";
    } catch (const json::ParseError& error) {
      EXPECT_NE(std::string(error.what()).find("duplicate key \"" + c.key + "\""), std::string::npos) << error.what();
      EXPECT_EQ(error.line(), line_of_bad) << error.what();
    }
  }
}

// Read straight into its structs, a document with a key given twice in
// one object (its header, an item, an instalment) makes the file unusable
// like any syntax error, at the second key; the same key in different
// objects is no duplicate.
TEST(Documents, AKeyGivenTwiceInOneObjectIsASyntaxError) {
  std::string many = "{";
  for (int i = 0; i < 20; ++i) many += "\"obs" + std::to_string(i % 7 + 1) + "x" + std::to_string(i) + "\": 0, ";
  const struct {
    std::string document;  // on line 2 of the file
    std::string key;       // given twice; empty: none is
  } cases[] = {
      {R"({"numero": 1, "serie": "1", "numero": 2})", "numero"},
      {R"({"numero": 1, "numero" 2})", "numero"},  // found at the key, before what follows it
      {R"({"itens": [{"quantid": 1, "valortot": 2, "quantid": 3}]})", "quantid"},
      {R"({"parcelas": [{"valor": 1}, {"parcela": 2, "valor": 2, "valor": 3}]})", "valor"},
      {R"({"numero": 1, "itens": [{"numero": 1}], "itens": []})", "itens"},
      {many + R"("obs1x0": 1})", "obs1x0"},
      {R"({"numero": 1, "itens": [{"quantid": 1}, {"quantid": 2}], "parcelas": [{"valor": 1}, {"valor": 2}]})", ""},
  };
  for (const auto& c : cases) {
    const std::string file = "[{\"numero\": 7},\n" + c.document + "]";
    json::TextInput input(file);
    DocumentStream stream(input);
    Document first, second;
    ASSERT_TRUE(stream.next(first, 1));
    if (c.key.empty()) {
      try {
        EXPECT_TRUE(stream.next(second, 2));
      } catch (const DocumentError&) {
        // An unknown key is the document's fault, not the file's.
      }
      continue;
    }
    try {
      stream.next(second, 2);
      ADD_FAILURE() << "duplicate " << c.key << " accepted";
    } catch (const json::ParseError& error) {
      EXPECT_NE(std::string(error.what()).find("duplicate key \"" + c.key + "\""), std::string::npos) << error.what();
      EXPECT_EQ(error.line(), 2) << error.what();
      EXPECT_EQ(error.column(), static_cast<std::int64_t>(c.document.rfind("\"" + c.key + "\"")) + 1) << error.what();
    }
  }
}

// The nesting limit holds alike whether a file is checked and passed over
// or read into structs: a value nested just within it is the document's
// fault (a container where a value belongs), one level more the file's.
TEST(Documents, NestingIsLimitedAlikeCheckedOrRead) {
  bool refused = false;
  bool read = false;
  for (const std::string place : {"header", "item", "element"}) {
    for (int levels = json::kMaxDepth - 5; levels <= json::kMaxDepth + 1; ++levels) {
      const std::string nested = std::string(static_cast<std::size_t>(levels), '[') +
                                 std::string(static_cast<std::size_t>(levels), ']');
      const std::string file = place == "header" ? "[{\"obs1\": " + nested + "}]"
                               : place == "item" ? "[{\"itens\": [{\"um\": " + nested + "}]}]"
                                                 : "[{\"itens\": [" + nested + "]}]";
      bool checked_ok = true;
      try {
        json::TextInput input(file);
        DocumentStream stream(input);
        while (stream.skip()) {
        }
      } catch (const json::ParseError&) {
        checked_ok = false;
      }
      bool read_ok = true;
      try {
        json::TextInput input(file);
        DocumentStream stream(input);
        Document d;
        for (std::int64_t position = 1;; ++position) {
          try {
            if (!stream.next(d, position)) break;
          } catch (const DocumentError&) {
          }
        }
      } catch (const json::ParseError&) {
        read_ok = false;
      }
      EXPECT_EQ(checked_ok, read_ok) << place << ", " << levels << " levels";
      (checked_ok ? read : refused) = true;
    }
  }
  EXPECT_TRUE(refused && read) << "the cases do not cross the limit";
}

TEST(Json, LinesAndColumnsCountPast32Bits) {
  // A reader that has already passed 2^32 lines is not needed to see the
  // counters' width: they are 64-bit by type.
  static_assert(sizeof(json::Value{}.line) == 8 && sizeof(json::Value{}.column) == 8);
  static_assert(sizeof(Document{}.line) == 8 && sizeof(Document{}.position) == 8);
  const json::ParseError error(std::int64_t{1} << 33, 1, "x");
  EXPECT_EQ(error.line(), std::int64_t{1} << 33);
  EXPECT_NE(std::string(error.what()).find("line 8589934592"), std::string::npos);
}

// Every document of a file, read through the stream.
std::vector<json::Value> stream_all(const std::string& file) {
  json::TextInput input(file);
  DocumentStream stream(input);
  std::vector<json::Value> documents;
  json::Value document;
  while (stream.next(document)) documents.push_back(document);
  return documents;
}

TEST(Documents, TheFileIsAnArrayOrAnObjectWithNotas) {
  EXPECT_EQ(stream_all("[{}, {}]").size(), 2u);
  EXPECT_EQ(stream_all("[]").size(), 0u);
  EXPECT_EQ(stream_all("\xEF\xBB\xBF[{}]").size(), 1u);  // after a byte-order mark
}

TEST(Documents, TheStreamGivesTheDocumentsWithTheirLines) {
  const auto documents = stream_all("{\"notas\": [\n{\"numero\": 1},\n\n {\"numero\": 2}\n]}\n");
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0].line, 2);
  EXPECT_EQ(documents[1].line, 4);
  EXPECT_EQ(documents[1].column, 2);
  EXPECT_EQ(documents[1].find("numero")->text, "2");
}

// A document that is not one is reported, and the next is read from where
// it starts; the whole file is checked first, a document past the stated
// size making it unusable.
TEST(Documents, TheStreamGoesOnAfterABadDocumentAndRefusesAnOversizedOne) {
  const std::string file = R"([{"numero": 1, "itens": [{"quantid": "x"}, {"bad": [1, {"a": 2}]}], "serie": 5},
    [1, 2], {"itens": {"a": 1}}, {"obs1": [1, [2, {"a": 3}]], "numero": 9}, {"parcelas": [{"valor": {"x": []}}]},
    {"cupons": [7]}, {"numero": 4, "itens": [{"quantid": 3}]}])";
  json::TextInput input(file);
  DocumentStream stream(input);
  const struct {
    const char* error;  // empty: a good document
  } expected[] = {
      {"document 1 (line 1): item 1, key \"quantid\": expects a number, got a text"},
      {"document 2 (line 2): expects an object, got an array"},
      {"document 3 (line 2): key \"itens\": expects an array of objects, got an object"},
      // A container where a value belongs is refused without being built.
      {"document 4 (line 2): key \"obs1\": expects a text, got an array"},
      {"document 5 (line 2): parcela 1, key \"valor\": expects a number, got an object"},
      {"document 6 (line 3): cupom 1: expects an object, got the number 7"},
      {""},
  };
  std::int64_t position = 0;
  for (const auto& e : expected) {
    Document d;
    std::string error;
    try {
      ASSERT_TRUE(stream.next(d, ++position));
    } catch (const DocumentError& fault) {
      error = fault.what();
    }
    EXPECT_EQ(error, e.error);
    if (!*e.error) {
      EXPECT_EQ(d.nota.numero, 4);
      ASSERT_EQ(d.itens.size(), 1u);
      EXPECT_EQ(d.itens[0].quantid, 3);
    }
  }
  Document end;
  EXPECT_FALSE(stream.next(end, ++position));

  const std::string sized = R"([{"numero": 1}, {"numero": 2, "obs1": "a long enough remark"}])";
  json::TextInput small(sized);
  DocumentStream limited(small, 30);
  EXPECT_TRUE(limited.skip());
  try {
    limited.skip();
    ADD_FAILURE() << "a document past the limit was passed";
  } catch (const FileError& error) {
    EXPECT_STREQ(error.what(), "document 2 (line 1) takes 45 bytes; a document may take at most 30 bytes "
                               "(split its items across documents)");
  }

  // Read into its structs, a document is refused as soon as it passes the
  // limit, before the rest of it is read (here a list that never ends,
  // which would otherwise be a syntax error at the end of the file).
  const struct {
    std::string file;
    const char* message;
  } oversized[] = {
      {sized, "document 2 (line 1) takes more than 30 bytes; a document may take at most 30 bytes "
              "(split its items across documents)"},
      {R"([{"numero": 1}, {"numero": 2, "obs1": "abcdef"}])",
       "document 2 (line 1) takes 31 bytes; a document may take at most 30 bytes (split its items across documents)"},
      {"[{\"numero\": 1},\n {\"itens\": [" + std::string(100000, ' ') + "{\"quantid\": 1}, {\"quantid\": 2}, {\"quant",
       "document 2 (line 2) takes more than 30 bytes; a document may take at most 30 bytes "
       "(split its items across documents)"},
  };
  for (const auto& c : oversized) {
    json::TextInput text(c.file);
    DocumentStream bounded(text, 30);
    Document first;
    EXPECT_TRUE(bounded.next(first, 1));
    try {
      Document second;
      bounded.next(second, 2);
      ADD_FAILURE() << "a document past the limit was read: " << c.file.substr(0, 60);
    } catch (const FileError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Documents, TheStreamRefusesWhatIsNotAListOfDocuments) {
  const struct {
    const char* file;
    const char* message;
  } bad[] = {
      {"3", "expects an array of documents or an object with a \"notas\" array, got the number 3"},
      {"{}", "the top-level object has no \"notas\" array"},
      {R"({"notas": {}})", "\"notas\" expects an array of documents, got an object"},
      {R"({"notas": [], "extra": 1})", "unknown key \"extra\" at the top level"},
      {R"({"extra": 1, "notas": []})", "unknown key \"extra\" at the top level"},
      {R"({"notas": [], "notas": []})", "line 1, column 15: duplicate key \"notas\""},
      {R"([{}, {}] [])", "unexpected text after the end of the document"},
      {R"([{} {}])", "expected ',' or ']' in an array, found '{'"},
      {R"([{}, {"a": 1, "a": 2}])", "duplicate key \"a\""},
      {"[{}, {}", "expected ',' or ']' in an array, found (end of input)"},
  };
  for (const auto& c : bad) {
    try {
      stream_all(c.file);
      ADD_FAILURE() << c.file;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.file << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace kovo
