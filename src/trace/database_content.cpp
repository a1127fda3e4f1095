#include "trace/database_content.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "trace/file_identity.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovo {
namespace {

constexpr std::size_t kHead = 64;

std::uint32_t little(std::string_view head, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(head[at + i]);
  return value;
}

std::uint32_t big(std::string_view head, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(head[at + i]);
  return value;
}

bool power_of_two_between(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return value >= low && value <= high && (value & (value - 1)) == 0;
}

// A Firebird database (and each of its shadows and secondary files) opens
// with its header page: page type 1, the page size, and the on-disk
// structure's version with Firebird's flag (8 to 13 today).
bool firebird_header(std::string_view head) {
  if (head.size() < 20 || head[0] != 1) return false;
  const std::uint32_t version = little(head, 18, 2);
  return power_of_two_between(little(head, 16, 2), 1024, 65536) && (version & 0x8000) != 0 &&
         (version & 0x7FFF) >= 8 && (version & 0x7FFF) <= 30;
}

// A PostgreSQL table or index file is a run of 8 KiB pages, each opening
// with its header: free space bounds in order, and the page size with the
// page layout's version (4) in one word.
bool postgresql_page(std::string_view head, std::uint64_t size) {
  if (head.size() < 24 || size % 8192 != 0) return false;
  const std::uint32_t lower = little(head, 12, 2), upper = little(head, 14, 2), special = little(head, 16, 2);
  return little(head, 18, 2) == (8192 | 4) && lower >= 24 && lower <= upper && upper <= special && special <= 8192;
}

// A write-ahead log segment opens with a long page header: its segment
// size and its page size.
bool postgresql_wal(std::string_view head) {
  if (head.size() < 40) return false;
  constexpr std::uint32_t kLongHeader = 2;
  return (little(head, 0, 2) & 0xF000) == 0xD000 && (little(head, 2, 2) & kLongHeader) != 0 &&
         power_of_two_between(little(head, 32, 4), 1u << 20, 1u << 30) && little(head, 36, 4) == 8192;
}

// pg_control: the cluster's id, then the versions of the control file
// and of the catalog (a date and a number, 2xxxxxxxx).
bool postgresql_control(std::string_view head, std::uint64_t size) {
  if (head.size() < 16 || size != 8192) return false;
  const std::uint32_t control = little(head, 8, 4), catalog = little(head, 12, 4);
  return control >= 900 && control < 10000 && catalog >= 199000000 && catalog < 300000000;
}

}  // namespace

std::string database_in(std::string_view head, std::uint64_t size) {
  if (head.substr(0, 16) == std::string_view("SQLite format 3\0", 16)) return "an SQLite database";
  if (head.size() >= 4 && (big(head, 0) == 0x377F0682 || big(head, 0) == 0x377F0683)) return "an SQLite write-ahead log";
  if (head.substr(0, 8) == "\xD9\xD5\x05\xF9\x20\xA1\x63\xD7") return "an SQLite rollback journal";
  if (firebird_header(head)) return "a Firebird database";
  if (postgresql_wal(head)) return "a PostgreSQL write-ahead log segment";
  if (postgresql_control(head, size)) return "a PostgreSQL control file";
  if (postgresql_page(head, size)) return "a PostgreSQL data file";
  return {};
}

#ifdef _WIN32
namespace {
int open_for_reading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int read_some(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }
void close_file(int fd) { ::_close(fd); }
bool regular_size(int fd, std::uint64_t& size) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return (st.st_mode & _S_IFMT) == _S_IFREG;
}
}  // namespace
#else
namespace {
int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }
long read_some(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
void close_file(int fd) { ::close(fd); }
bool regular_size(int fd, std::uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return S_ISREG(st.st_mode);
}
}  // namespace
#endif

std::string database_in_file(int fd, const std::string& path) {
  std::uint64_t size = 0;
  if (!regular_size(fd, size) || size == 0) return {};
  const int reading = open_for_reading(path);
  if (reading < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  const auto opened = identity_of_descriptor(fd);
  if (!opened || identity_of_descriptor(reading) != opened) {
    close_file(reading);
    throw std::runtime_error(path + " changed while it was being opened");
  }
  char buffer[kHead];
  std::size_t count = 0;
  while (count < sizeof buffer) {
    const auto got = read_some(reading, buffer + count, static_cast<unsigned>(sizeof buffer - count));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close_file(reading);
      throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    }
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  close_file(reading);
  return database_in(std::string_view(buffer, count), size);
}

}  // namespace kovo
