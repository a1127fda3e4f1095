// Targets as messages show them: every password replaced, nothing else
// changed.
#include <gtest/gtest.h>

#include <string>

#include "drivers/masked_target.h"

namespace kovo {
namespace {

TEST(MaskedTarget, EveryPasswordIsReplacedAndNothingElse) {
  const struct {
    const char* target;
    const char* shown;
  } cases[] = {
      {"sqlite:/srv/nfe.db", "sqlite:/srv/nfe.db"},
      {"firebird:/srv/nfe.fdb", "firebird:/srv/nfe.fdb"},
      {"firebird://db:3050//srv/nfe.fdb?user=SYSDBA&password=masterkey&role=R",
       "firebird://db:3050//srv/nfe.fdb?user=SYSDBA&password=***&role=R"},
      {"firebird:db:/srv/nfe.fdb?password=a%26b", "firebird:db:/srv/nfe.fdb?password=***"},
      {"firebird:/x.fdb?password=", "firebird:/x.fdb?password=***"},
      {"postgresql://kovo:s3cret@127.0.0.1:5432/nfe", "postgresql://kovo:***@127.0.0.1:5432/nfe"},
      {"postgres://kovo@db/nfe?sslmode=require", "postgres://kovo@db/nfe?sslmode=require"},
      {"postgresql://db/nfe?user=kovo&password=s3cret&sslmode=disable",
       "postgresql://db/nfe?user=kovo&password=***&sslmode=disable"},
      {"postgresql://kovo:a@b:c?d@db/nfe?password=e", "postgresql://kovo:***@db/nfe?password=***"},
      {"postgresql://kovo:pa/ss@db/nfe", "postgresql://kovo:***@db/nfe"},
      // An '@' after the host hides more than the password, never less.
      {"postgresql://db:5432/nfe?user=a@b", "postgresql://db:***@b"},
      {"postgresql://", "postgresql://"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(masked_target(c.target), c.shown);
  }
}

}  // namespace
}  // namespace kovo
