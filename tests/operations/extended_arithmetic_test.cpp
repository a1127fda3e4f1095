// The statements are computed in the x87's 80-bit extended type on every
// build, 32-bit and 64-bit: a table of Simples Nacional credits (rate ×
// item total / 100) whose 15-digit text under extended arithmetic differs
// from the one double arithmetic gives. Each case shows that it tells the
// two apart, then that the item's statement carries the extended one.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "invoice_args.h"
#include "issuer_rows.h"
#include "operations.h"
#include "recording_connection.h"
#include "sqlite_fixture.h"
#include "talpa_funcs/talpa_funcs.h"

namespace kovo::test {
namespace {

struct CreditCase {
  double rate;
  double valortot;
  const char* extended;  // the literal the statement carries
  const char* as_double;  // the literal double arithmetic would give
};

TEST(ExtendedArithmetic, TheItemsCreditIsComputedInExtendedPrecision) {
  const CreditCase cases[] = {
      {18, 465677.43238981644, "83821.937830167", "83821.9378301669"},
      {1.65, 5713.7430710679973, "94.276760672622", "94.2767606726219"},
      {1.65, 34.066788576790941, "0.56210201151705", "0.562102011517051"},
      {7.6, 107341.0747075556, "8157.92167777423", "8157.92167777422"},
      {18, 0.18351241864188417, "0.0330322353555392", "0.0330322353555391"},
      {2.5, 3.396874219500682, "0.0849218554875171", "0.084921855487517"},
      {18, 34224.846182835914, "6160.47231291046", "6160.47231291047"},
      {17.5, 32.46354693841117, "5.68112071422195", "5.68112071422196"},
      {2.5, 13696.0182171463, "342.400455428658", "342.400455428657"},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " x " + amount_literal(c.valortot));
    // Where doubles are computed as doubles (SSE: every x86-64 build), the
    // case must tell the two apart; a 32-bit x87 build computes even its
    // doubles in extended registers.
    if constexpr (FLT_EVAL_METHOD == 0) {
      volatile double rate = c.rate, total = c.valortot;  // at run time
      ASSERT_EQ(amount_literal(rate * total / 100), c.as_double) << "the case tells nothing apart";
    }

    auto engine = open_with_sqlite_schema();
    Settings settings = full_settings(1);
    settings.aliqsn = c.rate;
    seed_settings(*engine, settings);
    RecordingConnection recording(*engine);
    ItensNotasArgs item = item_args(1);
    item.sittrib = "101";
    item.valortot = c.valortot;
    ASSERT_TRUE(incluir_itensnotas(&recording, item));
    const std::string statement = recording.texts().back();
    EXPECT_NE(statement.find("\n" + std::string(c.extended) + ",\r\n"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("\n" + std::string(c.as_double) + ",\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace kovo::test
