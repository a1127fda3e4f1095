// The trace of a host's connections (the C API, the DLLs, the Free Pascal
// library): one file per process, asked for by the host with a call
// (kovo_set_trace) or by the environment (KOVOLINK_TRACE names the file,
// read when the first connection opens, with KOVOLINK_TRACE_LIMIT its
// bound in bytes), so that support can switch it on
// at a site without a new build of the ERP.
//
// The file takes the same lines as the tool's --trace. It follows the
// trace's rules: it is never a database or one of its side files (a
// connection whose database files it names is not traced), and lines are
// only ever appended, to a new file or to one that holds trace lines
// already: a file that holds anything else (a database recognised by its
// first byte) is refused. It is bounded: once a line would take it past
// its limit (16 MiB unless the host gives another; processes that share a
// file should share its limit), it becomes NAME.1,
// replacing the previous NAME.1, and a new NAME begins: the oldest part is
// given up first, and the two files together hold at most twice the limit.
// Threads of a process and processes of one workstation may share it:
// each line is written whole, under a lock of the file that every process
// takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/connection.h"
#include "trace/trace_file.h"
#include "trace/trace_sink.h"

namespace kovo {

inline constexpr std::int64_t kDefaultTraceLimit = std::int64_t{16} << 20;
inline constexpr std::int64_t kSmallestTraceLimit = 4096;

// Switches the host trace to `path` (empty: off) with `limit` bytes per
// file (0: the default). Throws TraceRefused, the trace left as it was,
// when the file holds something other than trace lines or cannot be
// written, or the limit is below kSmallestTraceLimit.
void set_host_trace(const std::string& path, std::int64_t limit);

// `connection` recording every statement into the host trace when it is
// on (set, or named by KOVOLINK_TRACE), as it is otherwise. `target` is
// the text it was opened with (empty for a host's own connection): the
// database files it names are never the trace.
std::unique_ptr<Connection> with_host_trace(std::unique_ptr<Connection> connection, std::string_view target);

}  // namespace kovo
