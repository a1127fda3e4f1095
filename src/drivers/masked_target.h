// A target text fit to show: every message, trace line and summary names a
// target this way, never with its password.
#pragma once

#include <string>
#include <string_view>

namespace kovo {

// `target` with each password replaced by "***". The target is read as its
// engine reads it:
// - every query option after the "?" whose key, percent-decoded and in
//   any letter case, holds "password" (password=, PASSWORD=, %70assword=,
//   sslpassword=); a value holding an unescaped "&" is masked up to the
//   next option whose key the engine knows;
// - the password of a URI's "user:password@" (an unescaped "@", "/", ":"
//   or "?" in it masks more, never less), PostgreSQL's, Firebird's
//   ("firebird://u:pw@db/x") or an unknown scheme's, and of Firebird's
//   "firebird:u:pw@db:/x"; an "@" in a Firebird path is kept;
// - in a libpq keyword string ("host=db password=x dbname=nfe", bare or
//   after "postgresql:"), the value of every key that holds "password",
//   quoted or not, and any word without "=" that follows it.
// Everything else is kept as it is.
std::string masked_target(std::string_view target);

// True for a libpq keyword string without its scheme ("host=db
// dbname=nfe"): its first word is followed by "=".
bool is_bare_keyword_string(std::string_view target);

// `message` (an engine's, which may quote parts of the target it was
// given) with every password of `target`, as written or percent-decoded,
// and every piece of one that the engine may quote on its own, replaced by
// "***".
std::string masked_message(std::string_view message, std::string_view target);

}  // namespace kovo
