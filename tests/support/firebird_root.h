// A Firebird root directory that mirrors the installed one with settings of
// its own (its firebird.conf), for a process to point FIREBIRD at before it
// loads the client: the client library and the embedded engine read their
// settings there. Several processes share one database file through the
// embedded engine only with "ServerMode = SuperClassic"; "WireCrypt =
// Disabled" keeps the client's traffic to a server readable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kovo::test {

// The root inside `dir` (created), its firebird.conf holding `settings`, or
// nothing when no Firebird 3 installation with its embedded engine is found.
std::optional<std::filesystem::path> make_firebird_root(const std::filesystem::path& dir,
                                                        const std::string& settings);

}  // namespace kovo::test
