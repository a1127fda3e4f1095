// Where a client's commit of a document shows on the wire, for cutting a
// connection at that moment (LatencyRelay::cut_at).
#pragma once

#include <string_view>

#include "latency_relay.h"

namespace kovo::relay {

// PostgreSQL's simple-query message of COMMIT.
bool postgresql_commit(std::string_view chunk);

// Firebird's op_commit, after the statements its client frees on the way.
bool firebird_commit(std::string_view chunk);

// The first commit after a header's INSERT: reads before it (a look at the
// catalog) commit too where the engine's autocommit does.
LatencyRelay::ChunkMatch document_commit(bool firebird);

}  // namespace kovo::relay
