#include "host_connection/host_connection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sql/column_name.h"
#include "sql/database_error.h"

namespace kovo {
namespace {

#if defined(__i386__)
// The layout the Pascal declarations of the record repeat.
static_assert(sizeof(kovo_host_value) == 32);
static_assert(offsetof(kovo_host_value, integer) == 8);
static_assert(offsetof(kovo_host_value, text) == 24);
static_assert(sizeof(kovo_host_connection) == 32);
static_assert(offsetof(kovo_host_connection, message) == 28);
#endif

// The record as it first shipped: a host built against it has every
// routine the library calls.
constexpr std::int32_t kFirstRecordSize = sizeof(kovo_host_connection);

#if defined(_WIN64)
extern "C" std::uintptr_t kovo_host_call_win64(const void* routine, std::uintptr_t a, std::uintptr_t b,
                                               std::uintptr_t c, std::uintptr_t d, std::uintptr_t e);

template <typename T>
std::uintptr_t word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else {
    return static_cast<std::uintptr_t>(value);
  }
}
#endif

// Every call of a host's routine. On 64-bit Windows it goes through a guard
// that keeps the registers the convention has the routine keep: a Free
// Pascal win64 host's routine has come back with XMM6 changed, and the
// library's value in it was lost.
template <typename R, typename... P, typename... A>
R call_host(R(KOVO_CALLBACK* routine)(P...), A... args) {
  static_assert(sizeof...(P) == sizeof...(A));
#if defined(_WIN64)
  static_assert(sizeof...(P) <= 5);
  const std::uintptr_t words[5] = {word(static_cast<P>(args))...};
  const std::uintptr_t result = kovo_host_call_win64(reinterpret_cast<const void*>(routine), words[0],
                                                     words[1], words[2], words[3], words[4]);
  if constexpr (std::is_void_v<R>) {
    (void)result;
  } else {
    // A Boolean: AL.
    return static_cast<R>(result);
  }
#else
  return routine(args...);
#endif
}

bool succeeded(unsigned char result) { return result != 0; }

std::int32_t length_of(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw DatabaseError("statement of " + std::to_string(text.size()) +
                        " bytes is too long for the host's connection");
  }
  return static_cast<std::int32_t>(text.size());
}

std::string_view given_text(const char* text, std::int32_t length, std::string_view what) {
  if (length < 0 || (text == nullptr && length > 0)) {
    throw DatabaseError("the host's connection gave " + std::string(what) + " of length " +
                        std::to_string(length) + (text ? "" : " at nil"));
  }
  return {text, static_cast<std::size_t>(length)};
}

// The host's reason for the failure it just reported. A length past the
// text's end (a host's slip) must not carry the memory beyond it into the
// report: the message ends at its first zero byte, and at the limit.
DatabaseError host_failure(const kovo_host_connection& host) {
  const char* text = nullptr;
  std::int32_t length = 0;
  call_host(host.message, host.context, &text, &length);
  const std::string_view given = given_text(text, length, "a failure message");
  const std::size_t bound = std::min<std::size_t>(given.size(), KOVO_HOST_MESSAGE_LIMIT);
  std::size_t end = 0;
  while (end < bound && given[end] != '\0') ++end;
  const std::string_view message = given.substr(0, end);
  if (message.empty()) return DatabaseError("the host's connection failed and gave no message");
  return DatabaseError(std::string(message));
}

Value to_value(const kovo_host_value& given, std::string_view column) {
  switch (given.kind) {
    case KOVO_HOST_NULL:
      return Value::null();
    case KOVO_HOST_INTEGER:
      return Value::of_integer(given.integer);
    case KOVO_HOST_FLOAT:
      return Value::of_float(given.real);
    case KOVO_HOST_TEXT:
      return Value::of_text(std::string(given_text(given.text, given.length, "a text")));
    default:
      throw DatabaseError("the host's connection read column '" + std::string(column) +
                          "' as kind " + std::to_string(given.kind) + ", which is none of 0 to 3");
  }
}

// A result the host holds open. Columns are read from the host when first
// asked for by name and kept; the cursor knows no other columns. An empty
// result is the host's to read as null, so every cursor "has a row".
class HostCursor final : public Cursor {
 public:
  explicit HostCursor(const kovo_host_connection& host) : host_(host) {}
  ~HostCursor() override {
    if (result_) call_host(host_.close, host_.context, result_);
  }
  HostCursor(const HostCursor&) = delete;
  HostCursor& operator=(const HostCursor&) = delete;

  void** handle() { return &result_; }

  bool has_row() const override { return true; }
  int column_count() const override { return static_cast<int>(columns_.size()); }
  std::string column_name(int index) const override { return columns_.at(static_cast<std::size_t>(index)).name; }
  Value column_value(int index) const override { return columns_.at(static_cast<std::size_t>(index)).value; }

  int find_column(std::string_view name) const override {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (same_column_name(columns_[i].name, name)) return static_cast<int>(i);
    }
    kovo_host_value given{};
    if (!succeeded(call_host(host_.read, host_.context, result_, name.data(), length_of(name), &given))) {
      throw host_failure(host_);
    }
    columns_.push_back({std::string(name), to_value(given, name)});
    return static_cast<int>(columns_.size() - 1);
  }

 private:
  struct Column {
    std::string name;
    Value value;
  };
  const kovo_host_connection& host_;
  void* result_ = nullptr;
  mutable std::vector<Column> columns_;
};

[[noreturn]] void refuse_transaction() {
  throw DatabaseError(
      "The host's own connection has the host's transaction: begin, commit and roll it back "
      "on the host's side, not through kovolink");
}

class HostConnection final : public Connection {
 public:
  explicit HostConnection(const kovo_host_connection& record) : host_(record) {}

  // Only the host knows; its open routine succeeds at once on an open
  // connection, so it is asked before every statement.
  bool is_open() const override { return false; }
  void open() override {
    if (!succeeded(call_host(host_.open, host_.context))) throw host_failure(host_);
  }
  // The connection is the host's: closing the library's handle leaves it.
  void close() override {}

  void execute(const std::string& sql) override {
    if (!succeeded(call_host(host_.execute, host_.context, sql.data(), length_of(sql)))) {
      throw host_failure(host_);
    }
  }

  std::unique_ptr<Cursor> query(const std::string& sql) override {
    // Made first, so that a result the host opened always has its closer.
    auto cursor = std::make_unique<HostCursor>(host_);
    if (!succeeded(call_host(host_.query, host_.context, sql.data(), length_of(sql), cursor->handle()))) {
      throw host_failure(host_);
    }
    return cursor;
  }

  void begin() override { refuse_transaction(); }
  void commit() override { refuse_transaction(); }
  void rollback() override { refuse_transaction(); }
  bool in_transaction() const override { return false; }

 private:
  const kovo_host_connection host_;
};

}  // namespace

std::unique_ptr<Connection> host_connection(const kovo_host_connection* record) {
  if (record == nullptr) throw DatabaseError("host connection: no record (nil)");
  if (record->size < kFirstRecordSize) {
    throw DatabaseError("host connection: the record's size is " + std::to_string(record->size) +
                        ", expected at least " + std::to_string(kFirstRecordSize));
  }
  kovo_host_connection copy;
  std::memcpy(&copy, record, sizeof copy);
  const std::pair<const void*, const char*> routines[] = {
      {reinterpret_cast<const void*>(copy.open), "open"},
      {reinterpret_cast<const void*>(copy.execute), "execute"},
      {reinterpret_cast<const void*>(copy.query), "query"},
      {reinterpret_cast<const void*>(copy.read), "read"},
      {reinterpret_cast<const void*>(copy.close), "close"},
      {reinterpret_cast<const void*>(copy.message), "message"},
  };
  for (const auto& [routine, name] : routines) {
    if (routine == nullptr) throw DatabaseError(std::string("host connection: no ") + name + " routine (nil)");
  }
  return std::make_unique<HostConnection>(copy);
}

}  // namespace kovo
