#!/usr/bin/env bash
# The PostgreSQL session that the unit KovoSqlConnection gives a host's
# connection is the one the library's own driver sets
# (src/drivers/postgresql_connection.h, kSessionSettings), less
# extra_float_digits, which only the driver's text reads need: its SET
# text, the settings it expects the server to report, and the options a
# session starts with must all say what the driver says.
#   session_rules.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() { echo "session rules: $*" >&2; exit 1; }
unit=$source/pascal/KovoSqlConnection.pas

# The driver's statement, its C string pieces joined.
driver=$(sed -n '/kSessionSettings =/,/;$/p' "$source/src/drivers/postgresql_connection.h" |
         grep -o '"[^"]*"' | tr -d '"' | tr -d '\n')
[[ $driver == *"SET extra_float_digits TO 3" ]] || fail "no kSessionSettings in the driver: $driver"
expected=${driver%; SET extra_float_digits TO 3}

# The unit's statement, its Pascal string pieces joined, '' read as '.
kit=$(sed -n "/PostgreSQLSettings = /,/;\$/p" "$unit" | grep -o "'\([^']\|''\)*'" |
      sed "s/^'//; s/'\$//; s/''/'/g" | tr -d '\n')
[[ $kit == "$expected" ]] || fail "the unit sets \"$kit\", the driver \"$expected\""

# Each SET of the driver's, as the unit expects it reported and, but for
# client_encoding (a connection parameter of its own), in its options.
count=0
while IFS= read -r set; do
  [[ $set =~ ^SET\ ([A-Za-z_]+)\ TO\ \'?([^\']*)\'?$ ]] || fail "cannot read \"$set\""
  name=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
  grep -qF "(Name: '$name'; Value: '$value')" "$unit" || fail "the unit does not check $name $value"
  if [[ $name != client_encoding ]]; then
    grep -q "PostgreSQLOptions = '.*-c $name=${value// /}" "$unit" ||
      fail "the unit's options do not set $name=${value// /}"
  fi
  count=$((count + 1))
done < <(sed 's/; /\n/g' <<<"$expected")
((count == 3)) || fail "$count settings, expected client_encoding, DateStyle and standard_conforming_strings"
echo "session rules: the unit's PostgreSQL session is the driver's"
