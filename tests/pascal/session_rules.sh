#!/usr/bin/env bash
# The PostgreSQL session that the unit KovoSqlConnection gives a host's
# connection is the library's own rule (kPostgresql in
# src/drivers/session_rules.h), less extra_float_digits, which only the
# library's own text reads need: the same settings, in the same order, each
# with the value the server shows. (The unit makes its SET statement and
# its start-up options from that table.)
#   session_rules.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "session rules: $*" >&2; exit 1; }

library=$(sed -n '/kPostgresql\[\] = {/,/^};/p' "$source/src/drivers/session_rules.h" |
          sed -n 's/^ *{"\([^"]*\)", "\([^"]*\)"},$/\1=\2/p' | grep -v '^extra_float_digits=')
unit=$(sed -n '/PostgreSQLSession: array/,/);$/p' "$source/pascal/KovoSqlConnection.pas" |
       sed -n "s/^ *(Name: '\([^']*\)'; Value: '\([^']*\)')[,)];*\$/\1=\2/p")
[[ -n $library ]] || fail "no PostgreSQL settings in src/drivers/session_rules.h"
[[ $unit == "$library" ]] ||
  fail "the unit's PostgreSQL session is \"${unit//$'\n'/; }\", the library's \"${library//$'\n'/; }\""
echo "session rules: the unit's PostgreSQL session is the library's (${library//$'\n'/; })"
