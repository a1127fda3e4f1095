#include "statement_replay.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kovo::bench {
namespace {

// A transaction is 'T' and its statement count; a statement 'Q' (a query)
// or 'E', its length and its bytes. Counts and lengths are 32-bit, in the
// machine's order: the file never leaves the machine that wrote it.
constexpr char kTransaction = 'T';
constexpr char kQuery = 'Q';
constexpr char kExecute = 'E';

void put_count(std::string& out, std::size_t count) {
  const auto value = static_cast<std::uint32_t>(count);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool at_end() const { return pos_ == bytes_.size(); }
  char tag() {
    need(1);
    return bytes_[pos_++];
  }
  std::uint32_t count() {
    std::uint32_t value = 0;
    need(sizeof value);
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return value;
  }
  void text(std::size_t size, std::string& into) {
    need(size);
    into.assign(bytes_, pos_, size);
    pos_ += size;
  }

 private:
  void need(std::size_t size) const {
    if (bytes_.size() - pos_ < size) throw std::runtime_error("statement file cut short");
  }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

void write_transactions(const std::filesystem::path& path, const std::vector<Transaction>& transactions) {
  std::string out;
  for (const Transaction& transaction : transactions) {
    out += kTransaction;
    put_count(out, transaction.size());
    for (const LoggedStatement& statement : transaction) {
      out += statement.is_query ? kQuery : kExecute;
      put_count(out, statement.text.size());
      out += statement.text;
    }
  }
  std::ofstream file(path, std::ios::binary);
  file << out;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

int replay_transactions(const std::filesystem::path& path, RawEngine& engine) {
  // Read in one piece: the baseline's own reading should cost next to nothing.
  std::ifstream file(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("cannot read " + path.string());
  }
  Cursor cursor(bytes);
  std::string sql;
  int transactions = 0;
  while (!cursor.at_end()) {
    if (cursor.tag() != kTransaction) throw std::runtime_error(path.string() + " is not a statement file");
    const std::uint32_t statements = cursor.count();
    engine.begin();
    for (std::uint32_t i = 0; i < statements; ++i) {
      const char kind = cursor.tag();
      if (kind != kQuery && kind != kExecute) throw std::runtime_error(path.string() + " is not a statement file");
      cursor.text(cursor.count(), sql);
      if (kind == kQuery) {
        engine.query(sql);
      } else {
        engine.execute(sql);
      }
    }
    engine.commit();
    ++transactions;
  }
  return transactions;
}

}  // namespace kovo::bench
