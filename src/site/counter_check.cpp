#include <optional>

#include "site/site_checks.h"
#include "sql/value_reads.h"

namespace kovo {

Findings counter_findings(Connection& connection) {
  Findings findings;
  const std::string check = "counter";
  const auto rows = connection.query("SELECT COUNT(*) FROM PARAMETROS");
  const std::int64_t count = rows->has_row() ? read_integer(rows->column_value(0), "COUNT") : 0;
  if (count == 0) {
    return {{check, Verdict::failure, "PARAMETROS holds no row, so no PARAMETROS_ULTIMOIDNOTA",
             "insert the settings row, its PARAMETROS_ULTIMOIDNOTA above the highest NOTAS_ID"}};
  }
  const auto row = connection.query("SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS");
  const Value counter = row->column_value(0);
  if (counter.is_null()) {
    return {{check, Verdict::failure, "PARAMETROS_ULTIMOIDNOTA is NULL: every header fails",
             "set it above the highest NOTAS_ID: UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = (SELECT "
             "COALESCE(MAX(NOTAS_ID), 0) + 1 FROM NOTAS)"}};
  }
  double number = 0;
  try {
    number = read_float(counter, "PARAMETROS_ULTIMOIDNOTA");
  } catch (const DatabaseError&) {
    return {{check, Verdict::failure, "PARAMETROS_ULTIMOIDNOTA reads " + read_string(counter) + ", no number",
             "set it to the next invoice id"}};
  }
  if (number != static_cast<double>(static_cast<std::int64_t>(number)) || number < 1 || number > 2147483647) {
    return {{check, Verdict::failure,
             "PARAMETROS_ULTIMOIDNOTA reads " + read_string(counter) + ", not a whole number of 1 to 2147483647",
             "set it to the next invoice id"}};
  }
  const auto id = static_cast<std::int64_t>(number);
  if (count > 1) {
    findings.push_back({check, Verdict::warning,
                        "PARAMETROS holds " + std::to_string(count) + " rows: the counter is read from one and every "
                        "one is advanced",
                        "keep one settings row"});
  }
  std::optional<std::int64_t> highest;
  try {
    const auto used = connection.query("SELECT MAX(NOTAS_ID) FROM NOTAS");
    if (used->has_row() && !used->column_value(0).is_null()) {
      highest = read_integer(used->column_value(0), "NOTAS_ID");
    }
  } catch (const DatabaseError&) {
    findings.push_back({check, Verdict::warning,
                        "next id " + std::to_string(id) + "; the ids in NOTAS could not be read (this user may not "
                        "SELECT on NOTAS, which the registrations do not need)",
                        "run verificar once as the database's owner to compare the counter with the ids in use"});
    return findings;
  }
  if (highest && id <= *highest) {
    findings.push_back({check, Verdict::failure,
                        "next id " + std::to_string(id) + " is not above NOTAS_ID " + std::to_string(*highest) +
                            " already used: the next header fails as a duplicate",
                        "UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = " + std::to_string(*highest + 1)});
    return findings;
  }
  findings.push_back({check, Verdict::ok,
                      "next id " + std::to_string(id) +
                          (highest ? ", above NOTAS_ID " + std::to_string(*highest) + " already used" : ", NOTAS empty"),
                      ""});
  return findings;
}

}  // namespace kovo
