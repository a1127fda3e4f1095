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
// - the password of a PostgreSQL URI's "user:password@" (an unescaped "@",
//   "/", ":" or "?" in it masks more, never less); a Firebird target has
//   no user information, so an "@" in its path is kept.
// Everything else is kept as it is.
std::string masked_target(std::string_view target);

// `message` (an engine's, which may quote parts of the target it was
// given) with every password of `target`, as written or percent-decoded,
// and every piece of one that the engine may quote on its own, replaced by
// "***".
std::string masked_message(std::string_view message, std::string_view target);

}  // namespace kovo
