#include <algorithm>
#include <vector>

#include "site/site_checks.h"

namespace kovo {

std::string milliseconds_text(std::chrono::nanoseconds duration) {
  // Hundredths of a millisecond, written by hand: no locale decides the
  // separator.
  const long long hundredths = (duration.count() + 5000) / 10000;
  const long long fraction = hundredths % 100;
  return std::to_string(hundredths / 100) + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction) + " ms";
}

Finding round_trip_finding(Connection& connection, Engine engine, bool server) {
  const std::string probe = engine == Engine::Firebird ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1";
  constexpr int kExchanges = 7;
  std::vector<std::chrono::nanoseconds> times;
  for (int i = 0; i < kExchanges; ++i) {
    const auto start = std::chrono::steady_clock::now();
    connection.query(probe);
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  std::sort(times.begin(), times.end());
  const std::chrono::nanoseconds median = times[times.size() / 2];
  const std::chrono::nanoseconds per_invoice = median * kStatementsPerInvoice;
  std::string detail = milliseconds_text(median) + " (median of " + std::to_string(kExchanges) +
                       "); an invoice of " + std::to_string(kStatementsPerInvoice) +
                       " statements (docs/benchmarks.md) waits about " + milliseconds_text(per_invoice) +
                       " for the link";
  if (!server) {
    return {"round trip", Verdict::ok,
            milliseconds_text(median) + " (median of " + std::to_string(kExchanges) +
                ") for a query in this process's own engine, no link",
            ""};
  }
  // Past a tenth of a second an invoice, the operator notices.
  if (per_invoice > std::chrono::milliseconds(100)) {
    return {"round trip", Verdict::warning, detail,
            "a slow link: each statement waits for the server; run the ERP nearer the server (the same network, or "
            "on a terminal server beside it)"};
  }
  return {"round trip", Verdict::ok, detail, ""};
}

}  // namespace kovo
