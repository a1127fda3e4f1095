#include "wire_statements.h"

#include <cstdint>

namespace kovo::test {
namespace {

std::uint32_t big_endian(const std::string& s, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(s[at + i]);
  return value;
}

constexpr std::uint32_t kOpExecImmediate = 64;
constexpr std::uint32_t kOpPrepareStatement = 68;
constexpr std::uint32_t kDialect = 3;

}  // namespace

std::vector<WireStatement> firebird_statements(const std::string& stream) {
  std::vector<WireStatement> found;
  std::size_t at = 0;
  while (at + 20 <= stream.size()) {
    const std::uint32_t op = big_endian(stream, at);
    if ((op == kOpExecImmediate || op == kOpPrepareStatement) && big_endian(stream, at + 12) == kDialect) {
      const std::size_t length = big_endian(stream, at + 16);
      if (at + 20 + length <= stream.size()) {
        found.push_back({op == kOpExecImmediate ? WireStatement::Kind::ExecuteImmediate : WireStatement::Kind::Prepare,
                         stream.substr(at + 20, length)});
        at += 20 + (length + 3) / 4 * 4;
        continue;
      }
    }
    at += 4;
  }
  return found;
}

std::vector<std::string> postgresql_queries(const std::string& stream) {
  std::vector<std::string> found;
  std::size_t at = 0;
  // Untyped messages first: SSL or GSS encryption requests, then the
  // startup message (protocol 3.0).
  while (at + 8 <= stream.size()) {
    const std::uint32_t length = big_endian(stream, at);
    const std::uint32_t code = big_endian(stream, at + 4);
    at += length;
    if (code == 0x00030000) break;
  }
  while (at + 5 <= stream.size()) {
    const char type = stream[at];
    const std::uint32_t length = big_endian(stream, at + 1);
    if (type == 'Q' && length >= 5 && at + 1 + length <= stream.size()) {
      found.push_back(stream.substr(at + 5, length - 4 - 1));  // the length counts itself, not the type; no closing zero
    }
    at += 1 + length;
  }
  return found;
}

}  // namespace kovo::test
