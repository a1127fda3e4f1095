// The first bytes that tell a database's files from any other file. The
// SQLite and Firebird forms are also seen on real files by the trace's
// tests; PostgreSQL's lie in a server's data folder, out of a test's
// reach, so their headers are written here as the server lays them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "trace/database_content.h"

namespace kovo {
namespace {

void put(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string postgresql_heap_page() {
  std::string page(64, '\0');
  put(page, 12, 40, 2);          // pd_lower
  put(page, 14, 8000, 2);        // pd_upper
  put(page, 16, 8192, 2);        // pd_special
  put(page, 18, 8192 | 4, 2);    // pd_pagesize_version
  return page;
}

std::string postgresql_wal_segment() {
  std::string page(64, '\0');
  put(page, 0, 0xD110, 2);       // xlp_magic (PostgreSQL 15)
  put(page, 2, 2 | 4, 2);        // xlp_info: long header, bkp removable
  put(page, 4, 1, 4);            // xlp_tli
  put(page, 32, 16u << 20, 4);   // xlp_seg_size
  put(page, 36, 8192, 4);        // xlp_xlog_blcksz
  return page;
}

std::string postgresql_control() {
  std::string page(64, '\0');
  put(page, 0, 0x12345678, 4);   // system_identifier
  put(page, 8, 1300, 4);         // pg_control_version
  put(page, 12, 202209061, 4);   // catalog_version_no
  return page;
}

std::string firebird_header() {
  std::string page(64, '\0');
  page[0] = 1;
  put(page, 16, 8192, 2);
  put(page, 18, 0x8000 | 12, 2);
  return page;
}

TEST(DatabaseContent, EachEnginesFilesAreToldByTheirFirstBytes) {
  const struct {
    std::string head;
    std::uint64_t size;
    const char* found;
  } cases[] = {
      {std::string("SQLite format 3\0\x10\0", 19), 4096, "an SQLite database"},
      {"\x37\x7f\x06\x82" + std::string(28, '\0'), 4152, "an SQLite write-ahead log"},
      {"\xd9\xd5\x05\xf9\x20\xa1\x63\xd7" + std::string(20, '\0'), 512, "an SQLite rollback journal"},
      {firebird_header(), 786432, "a Firebird database"},
      {postgresql_heap_page(), 16384, "a PostgreSQL data file"},
      {postgresql_wal_segment(), 16u << 20, "a PostgreSQL write-ahead log segment"},
      {postgresql_control(), 8192, "a PostgreSQL control file"},
      // Near misses and ordinary files.
      {"SQLite format 2", 4096, ""},
      {postgresql_heap_page(), 8000, ""},  // not whole pages
      {"{\"op\":\"open\",\"sql\":\"SELECT 1\"}\n", 31, ""},
      {"[{\"numero\": 1}]", 15, ""},
      {std::string(64, '\0'), 8192, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(database_in(c.head, c.size), c.found) << c.found << " / " << c.size;
  }
  std::string old_firebird = firebird_header();
  put(old_firebird, 18, 12, 2);  // no Firebird flag: not a header page of ours
  EXPECT_EQ(database_in(old_firebird, 786432), "");
}

}  // namespace
}  // namespace kovo
