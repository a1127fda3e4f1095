// The tool's JSON reader and document reader on arbitrary bytes. Properties:
//   - parsing either gives a value or throws ParseError with a position
//     inside the input; nothing else escapes;
//   - a parsed value written out again parses to the same value;
//   - streaming its documents either gives argument structs or throws
//     FileError, ParseError or DocumentError; texts convert to Windows-1252 or are
//     refused with std::invalid_argument;
//   - checked and passed over, or read into structs as the tool reads
//     them, the same files are refused, for the same reason;
//   - the documents kept between the check and the registrations (in
//     memory and in the temporary file) come back as they were read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <bit>
#include <optional>

#include "cli/document_spool.h"
#include "cli/documents.h"
#include "cli/json.h"

namespace {

using kovo::json::Value;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Whether two argument structs hold the same values, bit for bit.
bool same_value(std::int32_t a, std::int32_t b) { return a == b; }
bool same_value(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same_value(std::string_view a, std::string_view b) { return a == b; }
#define KOVO_SAME_FIELD(kind, name) &&same_value(a.name, b.name)
bool same_args(const kovo::NotasArgs& a, const kovo::NotasArgs& b) { return true KOVO_NOTAS_ARGS(KOVO_SAME_FIELD); }
bool same_args(const kovo::ItensNotasArgs& a, const kovo::ItensNotasArgs& b) {
  return true KOVO_ITENSNOTAS_ARGS(KOVO_SAME_FIELD);
}
bool same_args(const kovo::ContasNotasArgs& a, const kovo::ContasNotasArgs& b) {
  return true KOVO_CONTASNOTAS_ARGS(KOVO_SAME_FIELD);
}
bool same_args(const kovo::CupomArgs& a, const kovo::CupomArgs& b) { return true KOVO_CUPOM_ARGS(KOVO_SAME_FIELD); }
#undef KOVO_SAME_FIELD

template <typename List>
bool same_list(const List& a, const List& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_args(a[i], b[i])) return false;
  }
  return true;
}

bool same_document(const kovo::Document& a, const kovo::Document& b) {
  return a.position == b.position && a.line == b.line && same_args(a.nota, b.nota) && same_list(a.itens, b.itens) &&
         same_list(a.parcelas, b.parcelas) && same_list(a.cupons, b.cupons);
}

void write_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;  // UTF-8 as decoded
    }
  }
  out += '"';
}

void write(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Boolean: out += v.boolean ? "true" : "false"; break;
    case Value::Kind::Number: out += v.text; break;
    case Value::Kind::String: write_string(out, v.text); break;
    case Value::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        write(out, v.items[i]);
      }
      out += ']';
      break;
    case Value::Kind::Object:
      out += '{';
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i > 0) out += ',';
        write_string(out, v.members[i].first);
        out += ':';
        write(out, v.members[i].second);
      }
      out += '}';
      break;
  }
}

bool same(const Value& a, const Value& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text) return false;
  if (a.items.size() != b.items.size() || a.members.size() != b.members.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i])) return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].first != b.members[i].first || !same(a.members[i].second, b.members[i].second)) return false;
  }
  return true;
}

void convert_texts(const Value& v) {
  if (v.kind == Value::Kind::String) {
    try {
      kovo::to_windows1252(v.text);
    } catch (const std::invalid_argument&) {
    }
  }
  for (const Value& item : v.items) convert_texts(item);
  for (const auto& member : v.members) convert_texts(member.second);
}

}  // namespace

// The documents of `input` checked and passed over; -1 when the file is
// refused, with the reason in `why`.
std::int64_t count_checked(std::string_view input, std::string& why) {
  try {
    kovo::json::TextInput file(input);
    kovo::DocumentStream stream(file);
    std::int64_t documents = 0;
    while (stream.skip()) ++documents;
    return documents;
  } catch (const kovo::FileError& error) {
    why = error.what();
  } catch (const kovo::json::ParseError& error) {
    why = error.what();
  }
  return -1;
}

// A file refused when checked is refused when read into structs too, as
// the tool reads it, for the same reason at the same place.
void require_refused_as_structs(std::string_view input, const std::string& why) {
  std::string refusal;
  try {
    kovo::json::TextInput file(input);
    kovo::DocumentStream stream(file);
    kovo::Document read;
    for (std::int64_t position = 1;; ++position) {
      try {
        if (!stream.next(read, position)) break;
      } catch (const kovo::DocumentError&) {
      }
    }
    fail("a file refused when checked was read into structs whole: " + why);
  } catch (const kovo::FileError& error) {
    refusal = error.what();
  } catch (const kovo::json::ParseError& error) {
    refusal = error.what();
  }
  if (refusal != why) fail("refused for another reason when read into structs: " + refusal + " / checked: " + why);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::int64_t documents = count_checked(input, why);
  if (documents < 0) require_refused_as_structs(input, why);
  Value parsed;
  try {
    parsed = kovo::json::parse(input);
  } catch (const kovo::json::ParseError& error) {
    int lines = 1;
    for (const char c : input) lines += c == '\n' ? 1 : 0;
    if (error.line() < 1 || error.line() > lines || error.column() < 1) {
      fail("parse error at line " + std::to_string(error.line()) + ", column " + std::to_string(error.column()) +
           " of a " + std::to_string(lines) + "-line input");
    }
    return 0;
  }

  std::string written;
  write(written, parsed);
  try {
    if (!same(kovo::json::parse(written), parsed)) fail("written out and read again it differs: " + written);
  } catch (const kovo::json::ParseError& error) {
    fail(std::string("written out it no longer parses: ") + error.what() + ": " + written);
  }

  convert_texts(parsed);
  // The same bytes as a file of documents, read one at a time: checked and
  // passed over, read as JSON trees, and read straight into the structs as
  // the tool reads them. The three agree on the documents and on which of
  // them are good.
  if (documents < 0) return 0;
  kovo::json::TextInput trees_file(input);
  kovo::json::TextInput structs_file(input);
  kovo::DocumentStream trees(trees_file);
  kovo::DocumentStream structs(structs_file);
  Value document;
  // Kept as the tool keeps them, read straight into their records, a
  // small share in memory and the rest in the temporary file, and read
  // again alongside.
  kovo::json::TextInput kept_file(input);
  kovo::DocumentStream kept_stream(kept_file);
  kovo::cli::DocumentSpool spool("the fuzzer's documents", input.size() / 2);
  std::vector<kovo::Document> good;
  std::vector<bool> refusals;
  for (std::int64_t position = 1; position <= documents; ++position) {
    if (!trees.next(document)) fail("fewer documents as trees than checked");
    bool tree_good = true;
    try {
      kovo::read_document(document, position);
    } catch (const kovo::DocumentError&) {
      tree_good = false;
    }
    kovo::Document read;
    bool struct_good = true;
    try {
      if (!structs.next(read, position)) fail("fewer documents read than checked");
    } catch (const kovo::DocumentError&) {
      struct_good = false;
    }
    if (tree_good != struct_good) fail("document " + std::to_string(position) + " good one way only");
    if (!spool.add_next(kept_stream, position)) fail("fewer documents kept than checked");
    refusals.push_back(!struct_good);
    if (struct_good) good.push_back(std::move(read));
  }
  kovo::Document past;
  if (trees.next(document) || structs.next(past, documents + 1) || spool.add_next(kept_stream, documents + 1)) {
    fail("more documents than checked");
  }

  spool.rewind();
  std::size_t next_good = 0;
  for (std::int64_t position = 1; position <= documents; ++position) {
    kovo::Document kept;
    std::optional<kovo::DocumentError> refused;
    if (!spool.next(kept, refused)) fail("fewer documents kept than read");
    if (kept.position != position) fail("a kept document out of its place");
    if (refused.has_value() != refusals[static_cast<std::size_t>(position - 1)]) {
      fail("document " + std::to_string(position) + " kept as refused one way only");
    }
    if (refused) continue;
    if (next_good == good.size() || !same_document(kept, good[next_good++])) {
      fail("document " + std::to_string(position) + " kept differs from the one read");
    }
  }
  std::optional<kovo::DocumentError> refused;
  if (spool.next(past, refused) || next_good != good.size()) fail("more documents kept than read");
  return 0;
}
