// A Firebird database in a folder whose name holds Windows-1252 letters,
// embedded and on a server: the tool makes it and registers into it, and
// the C interface opens that very file, whatever the host's locale.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "kovolink.h"
#include "sql/connection.h"
#include "sqlite_fixture.h"
#include "test_engines.h"
#include "test_servers.h"
#include "tool_process.h"

namespace kovo {
namespace {

using test::run_tool;
using test::TempDir;
using test::ToolRun;

// Every letter of the code page's upper half that a folder name is likely
// to hold, and the signs Windows-1252 places at 0x80 to 0x9F.
constexpr const char* kFolder = "notas-\xC3\xA7\xC3\xA3o \xC3\x81\xC3\xA9\xC3\xB1\xC3\xBC\xC3\x98 "
                                "\xE2\x82\xAC\xC5\xA0\xC5\xBD\xC5\x93\xC5\xB8\xE2\x80\x94";

std::string target_of(const std::string& engine, const std::filesystem::path& file) {
  return engine == "firebird" ? "firebird:" + file.string() : test::firebird_server_target(file);
}

std::int64_t invoices(const std::string& target) {
  const auto connection = open_connection(target);
  const auto row = connection->query("SELECT COUNT(*) FROM NOTAS");
  return row->column_value(0).integer;
}

TEST(Windows1252Path, AFirebirdDatabaseInAFolderWithAccentsIsThatFile) {
  for (const std::string engine : {"firebird", "firebird_server"}) {
    try {
      if (test::test_engine(engine).probe) test::test_engine(engine).probe();
    } catch (const std::exception& why) {
      std::fprintf(stderr, "%s left out: %s\n", engine.c_str(), why.what());
      continue;
    }
    SCOPED_TRACE(engine);
    TempDir dir;
    const std::filesystem::path folder = dir.path() / kFolder;
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::filesystem::path file = folder / "nfe.fdb";
    const std::string target = target_of(engine, file);

    const ToolRun init = run_tool({"init", target}, dir.path());
    ASSERT_EQ(init.status, 0) << init.output();
    ASSERT_TRUE(std::filesystem::exists(file));
    test::write_file(dir.path() / "notas.json", R"([{"numero": 1, "modelo": "55"}])");
    const ToolRun registered = run_tool({"registrar", target, "notas.json"}, dir.path());
    EXPECT_EQ(registered.status, 0) << registered.output();

    char* err = nullptr;
    kovo_connection* db = kovo_open(target.c_str(), &err);
    ASSERT_NE(db, nullptr) << err;
    kovo_notas nota{};
    nota.numero = 2;
    std::int32_t id = 0;
    EXPECT_EQ(kovo_notas_incluir(db, &nota, &id, &err), KOVO_OK) << err;
    kovo_close(db);
    EXPECT_EQ(invoices(target), 2);
    // Nothing was made anywhere else.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u);  // the database and notas.json
  }
}

}  // namespace
}  // namespace kovo
