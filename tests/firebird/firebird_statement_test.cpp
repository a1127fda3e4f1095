// Which texts the driver sends as one execute immediate: only statements
// that can neither end a transaction nor hand back a row.
#include <gtest/gtest.h>

#include "drivers/firebird_statement.h"

namespace kovo::firebird {
namespace {

TEST(FirebirdStatement, OnlyPlainWritesRunImmediately) {
  const std::pair<const char*, bool> cases[] = {
      {"INSERT INTO CUPOM_NFE (CUPOM_NFE_IDNOTA) VALUES (1)", true},
      {"insert into cupom_nfe values (1, 2, 3)", true},
      {"UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = PARAMETROS_ULTIMOIDNOTA+1", true},
      {"DELETE FROM CUPOM_NFE", true},
      {"MERGE INTO T USING S ON T.A = S.A WHEN MATCHED THEN DELETE", true},
      {"UPDATE OR INSERT INTO T (A) VALUES (1)", true},
      {"\r\n  -- a note\n/* another */ INSERT INTO T VALUES (1)", true},
      {"UPDATE T SET A = 1 RETURNING A", false},
      {"insert into t values (1) returning a", false},
      {"COMMIT", false},
      {"ROLLBACK", false},
      {"SET TRANSACTION", false},
      {"EXECUTE PROCEDURE P", false},
      {"EXECUTE BLOCK AS BEGIN END", false},
      {"CREATE TABLE T (A INTEGER)", false},
      {"SELECT 1 FROM RDB$DATABASE", false},
      {"INSERTX INTO T VALUES (1)", false},
      {"/* INSERT */ COMMIT", false},
      {"-- INSERT", false},
      {"/* never closed INSERT", false},
      {"", false},
  };
  for (const auto& [sql, immediate] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(runs_immediately(sql), immediate);
  }
}

}  // namespace
}  // namespace kovo::firebird
