// Opening a connection from a target in the hosts' own text. In Windows a
// host's texts are Windows-1252, so that "sqlite:C:\Usuários\nfe.db" names
// that folder; the engines read paths as UTF-8, so the target is converted
// on the way in, and a failure's message, which may quote the converted
// path, is converted back on the way out. In Linux a path is the file
// system's bytes (UTF-8), passed on as they are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sql/connection.h"

namespace kovo {

// The target as the engines read it.
std::string engine_target(std::string_view host_target);

// Opens `host_target`; throws DatabaseError with the message in the hosts'
// text.
std::unique_ptr<Connection> open_host_target(std::string_view host_target, const OpenOptions& options = {});

// An open failure's message in the hosts' text: in Windows, a message that
// is UTF-8 and holds only what Windows-1252 can hold is converted; any
// other is kept as it is.
std::string host_message(std::string message);

}  // namespace kovo
