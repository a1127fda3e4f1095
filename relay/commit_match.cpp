#include "commit_match.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kovo::relay {

bool postgresql_commit(std::string_view chunk) {
  // 'Q', its length (4 + 7), the text.
  static const std::string commit("Q\0\0\0\x0b" "COMMIT\0", 12);
  return chunk.find(commit) != std::string_view::npos;
}

bool firebird_commit(std::string_view chunk) {
  // op_free_statement: the operation, a handle, an option; then op_commit
  // and the transaction's handle, each word big-endian.
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(chunk[at + i]);
    return value;
  };
  constexpr std::uint32_t kFreeStatement = 67, kCommit = 30;
  std::size_t at = 0;
  while (at + 12 <= chunk.size() && word(at) == kFreeStatement) at += 12;
  return chunk.size() - at == 8 && word(at) == kCommit;
}

LatencyRelay::ChunkMatch document_commit(bool firebird) {
  auto after_header = std::make_shared<bool>(false);
  return [after_header, firebird](std::string_view chunk) {
    if (chunk.find("INSERT INTO NOTAS") != std::string_view::npos) *after_header = true;
    return *after_header && (firebird ? firebird_commit(chunk) : postgresql_commit(chunk));
  };
}

}  // namespace kovo::relay
