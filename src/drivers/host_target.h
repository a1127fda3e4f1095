// Opening a connection from a target in the hosts' own text. In Windows a
// host's texts are Windows-1252, so that "sqlite:C:\Usuários\nfe.db" names
// that folder; the engines read paths as UTF-8, so the target is converted
// on the way in. In Linux a path is the file system's bytes (UTF-8),
// passed on as they are. A failure's message is Windows-1252 either way,
// as every DatabaseError's is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sql/connection.h"

namespace kovo {

// The target as the engines read it.
std::string engine_target(std::string_view host_target);

// Opens `host_target`; throws DatabaseError.
std::unique_ptr<Connection> open_host_target(std::string_view host_target, const OpenOptions& options = {});

}  // namespace kovo
