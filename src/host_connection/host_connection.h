// The connection the host already holds, reached through the record of its
// routines (kovo_host_connection in kovolink.h): one more implementation of
// the connection interface, for the DLL's kovo_conexao_host and the C API's
// kovo_open_host alike.
#pragma once

#include <memory>

#include "kovolink.h"
#include "sql/connection.h"

namespace kovo {

// Copies the record. Throws DatabaseError when it is null, smaller than the
// first version of the record, or lacks a routine.
std::unique_ptr<Connection> host_connection(const kovo_host_connection* record);

}  // namespace kovo
