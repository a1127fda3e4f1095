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
      // An '@' in the query is the user's, not the end of user information.
      {"postgresql://db:5432/nfe?user=nfe@server&password=TopSecret99",
       "postgresql://db:5432/nfe?user=nfe@server&password=***"},
      {"postgresql://db/nfe?user=a@b", "postgresql://db/nfe?user=a@b"},
      // Keys in any case, percent-encoded, and every key that holds a password.
      {"postgresql://db/nfe?PassWord=x1&user=u", "postgresql://db/nfe?PassWord=***&user=u"},
      {"postgresql://db/nfe?%70assword=x1&user=u", "postgresql://db/nfe?%70assword=***&user=u"},
      {"postgresql://db/nfe?sslpassword=k&sslmode=require", "postgresql://db/nfe?sslpassword=***&sslmode=require"},
      // An unescaped '&' in a password: masked up to the next option the
      // engine knows.
      {"postgresql://db/nfe?password=ab&cd&ef=1&sslmode=disable", "postgresql://db/nfe?password=***&sslmode=disable"},
      {"firebird:/x.fdb?password=ab&cd&user=SYSDBA", "firebird:/x.fdb?password=***&user=SYSDBA"},
      {"firebird://db//srv/nfe.fdb?PASSWORD=masterkey", "firebird://db//srv/nfe.fdb?PASSWORD=***"},
      // A password with '/' that leaves no host before the path.
      {"postgresql://kovo:pa/ss@db/nfe", "postgresql://kovo:***@db/nfe"},
      {"postgresql://[::1]:5432/nfe?user=a@b", "postgresql://[::1]:5432/nfe?user=a@b"},
      // Firebird has no user information: an '@' in a path is a path.
      {"firebird://db//srv/a@b:c/nfe.fdb", "firebird://db//srv/a@b:c/nfe.fdb"},
      {"firebird:db:/srv/user:x@y/nfe.fdb?user=u", "firebird:db:/srv/user:x@y/nfe.fdb?user=u"},
      // Firebird's user information, in its URL and its HOST:PATH forms.
      {"firebird://SYSDBA:masterkey@db:3050//srv/nfe.fdb", "firebird://SYSDBA:***@db:3050//srv/nfe.fdb"},
      {"firebird:SYSDBA:masterkey@db:/srv/nfe.fdb", "firebird:SYSDBA:***@db:/srv/nfe.fdb"},
      {"firebird:SYSDBA:pa@ss@db/3051:nfe?role=R", "firebird:SYSDBA:***@db/3051:nfe?role=R"},
      {"firebird:db:/srv/a@b/nfe.fdb", "firebird:db:/srv/a@b/nfe.fdb"},
      // libpq keyword strings, bare or after the scheme; quoted values with
      // escapes, blanks around "=", and a stray word after a password.
      {"host=db password=s3cret dbname=nfe", "host=db password=*** dbname=nfe"},
      {"postgresql:host=db password = 's3 \\'x' dbname=nfe", "postgresql:host=db password = *** dbname=nfe"},
      {"postgres: dbname=nfe PASSWORD=a b user=u", "postgres: dbname=nfe PASSWORD=*** user=u"},
      {"postgresql:host=db sslpassword=k", "postgresql:host=db sslpassword=***"},
      {"postgresql://", "postgresql://"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(masked_target(c.target), c.shown);
  }
}

// What an engine quotes from a target it could not take: the password,
// as written, decoded, or the piece an unescaped separator left.
TEST(MaskedTarget, MessagesLoseEveryPieceOfAPassword) {
  const struct {
    const char* target;
    const char* message;
    const char* shown;
  } cases[] = {
      {"postgresql://u:Zx9:50%off@db/nfe", "invalid percent-encoded token: \"Zx9:50%off\"",
       "invalid percent-encoded token: \"***\""},
      {"postgresql://db/nfe?password=Top%00Secret", "forbidden value %00 in percent-encoded value: \"Top%00Secret\"",
       "forbidden value %00 in percent-encoded value: \"***\""},
      {"postgresql://db/nfe?password=ab&cdef", "missing key/value separator \"=\" in URI query parameter: \"cdef\"",
       "missing key/value separator \"=\" in URI query parameter: \"***\""},
      {"postgresql://db/nfe?password=a%26bcd", "password a&bcd refused", "password *** refused"},
      {"firebird:/x.fdb?password=ab&c", "option 'c' has no '='", "option '***' has no '='"},
      // A short password is masked only where quoted whole.
      {"postgresql://u:ab@db/nfe", "host \"db\" says \"ab\" about a table", "host \"db\" says \"***\" about a table"},
      {"sqlite:/srv/nfe.db", "no such table: NOTAS", "no such table: NOTAS"},
      {"host=db password=s3cret x dbname=nfe", "missing \"=\" after \"x\" in connection info string",
       "missing \"=\" after \"***\" in connection info string"},
      {"firebird:SYSDBA:masterkey@db:/x.fdb", "Unable to complete network request to host \"SYSDBA:masterkey@db\"",
       "Unable to complete network request to host \"SYSDBA:***@db\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(masked_message(c.message, c.target), c.shown);
  }
}

}  // namespace
}  // namespace kovo
