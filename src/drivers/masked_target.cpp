#include "drivers/masked_target.h"

#include <algorithm>
#include <vector>

#include "conversions/windows1252.h"
#include "drivers/firebird_target.h"

namespace kovo {

namespace {

constexpr std::string_view kMask = "***";

enum class Scheme { Postgresql, Firebird, Other };

Scheme scheme_of(std::string_view target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return Scheme::Postgresql;
  if (target.starts_with("firebird:")) return Scheme::Firebird;
  return Scheme::Other;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Where a libpq keyword string starts in `target` ("host=db dbname=nfe",
// bare or after "postgresql:"), or npos: its first word, a key's letters,
// digits and underscores, is followed by "=".
std::size_t keywords_start(std::string_view target) {
  std::size_t from = 0;
  for (const std::string_view prefix : {"postgresql:", "postgres:"}) {
    if (target.starts_with(prefix) && !target.substr(prefix.size()).starts_with("//")) from = prefix.size();
  }
  std::size_t i = from;
  while (i < target.size() && is_blank(target[i])) ++i;
  const std::size_t word = i;
  const auto key_character = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while (i < target.size() && key_character(target[i])) ++i;
  if (i == word) return std::string_view::npos;
  while (i < target.size() && is_blank(target[i])) ++i;
  return i < target.size() && target[i] == '=' ? from : std::string_view::npos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent escapes decoded where complete, kept as written where not.
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An option key as the engine may compare it: decoded, lower case, blanks
// around it gone.
std::string key_of(std::string_view raw) {
  std::string key = decoded(raw);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!key.empty() && blank(key.back())) key.pop_back();
  key.erase(key.begin(), std::find_if_not(key.begin(), key.end(), blank));
  return key;
}

bool is_secret_key(std::string_view raw) { return key_of(raw).find("password") != std::string::npos; }

// The options each engine knows. An option after a password that is none
// of these is taken for the rest of that password, behind an unescaped
// "&": masking too much is harmless, too little is not.
constexpr std::string_view kPostgresqlKeys[] = {
    "host", "hostaddr", "port", "dbname", "user", "passfile", "channel_binding", "connect_timeout",
    "client_encoding", "options", "application_name", "fallback_application_name", "keepalives",
    "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "replication",
    "gssencmode", "sslmode", "requiressl", "sslcompression", "sslcert", "sslkey", "sslrootcert", "sslcrl",
    "sslcrldir", "sslsni", "requirepeer", "ssl_min_protocol_version", "ssl_max_protocol_version", "krbsrvname",
    "gsslib", "gssdelegation", "service", "target_session_attrs", "load_balance_hosts", "require_auth",
    "sslcertmode"};
constexpr std::string_view kFirebirdKeys[] = {"user", "role"};

bool is_known_key(Scheme scheme, std::string_view raw) {
  const std::string key = key_of(raw);
  if (scheme == Scheme::Firebird) return std::find(std::begin(kFirebirdKeys), std::end(kFirebirdKeys), key) != std::end(kFirebirdKeys);
  return std::find(std::begin(kPostgresqlKeys), std::end(kPostgresqlKeys), key) != std::end(kPostgresqlKeys);
}

// The target split into what is shown and what is secret.
struct Parsed {
  std::string shown;
  std::vector<std::string> secrets;  // as written in the target
};

// "a=1&password=x&b=2" -> "a=1&password=***&b=2".
void mask_options(Scheme scheme, std::string_view options, Parsed& out) {
  bool in_secret = false;
  std::string secret;
  const auto end_secret = [&] {
    if (in_secret) out.secrets.push_back(secret);
    in_secret = false;
    secret.clear();
  };
  bool first = true;
  while (true) {
    const std::size_t amp = options.find('&');
    const std::string_view pair = options.substr(0, amp);
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (in_secret && (eq == std::string_view::npos || !is_known_key(scheme, key)) && !is_secret_key(key)) {
      secret.append("&").append(pair);  // the password's tail
    } else {
      end_secret();
      if (!first) out.shown += '&';
      if (eq != std::string_view::npos && is_secret_key(key)) {
        out.shown.append(pair.substr(0, eq + 1)).append(kMask);
        in_secret = true;
        secret = std::string(pair.substr(eq + 1));
      } else {
        out.shown.append(pair);
      }
    }
    first = false;
    if (amp == std::string_view::npos) break;
    options.remove_prefix(amp + 1);
  }
  end_secret();
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where a URI's user information ends (its "@"), or npos.
// libpq ends it at the first "@" before a "/"; an "@" or "/" in the
// password itself moves it on to the last "@" before the path, or, when
// what stands before the first "/" cannot be a host and port, to the first
// "@" after it.
std::size_t userinfo_end(std::string_view target, std::size_t from) {
  const std::size_t slash = std::min(target.find('/', from), target.size());
  const std::size_t at = target.substr(0, slash).rfind('@');
  if (at != std::string_view::npos && at >= from) return at;
  const std::string_view authority = target.substr(from, slash - from);
  const std::size_t colon = authority.find(':');
  if (authority.empty() || authority.front() == '[' || colon == std::string_view::npos ||
      all_digits(authority.substr(colon + 1))) {
    return std::string_view::npos;
  }
  return target.find('@', slash);
}

// A value of a keyword string as libpq reads it: quoted ('a b', with \'
// and \\) or up to the next blank (with backslash escapes). Returns where
// it ends; `value` receives it unescaped.
std::size_t keyword_value_end(std::string_view text, std::size_t i, std::string& value) {
  const bool quoted = i < text.size() && text[i] == '\'';
  if (quoted) ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted ? c == '\'' : is_blank(c)) return quoted ? i + 1 : i;
    if (c == '\\' && i + 1 < text.size()) ++i;
    value += text[i++];
  }
  return i;
}

// "host=db password=x dbname=nfe" -> "host=db password=*** dbname=nfe".
// Words without "=" after a password are taken for more of it.
void mask_keywords(std::string_view text, Parsed& out) {
  bool in_secret = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t key_start = i;
    while (i < text.size() && !is_blank(text[i]) && text[i] != '=') ++i;
    const std::string_view key = text.substr(key_start, i - key_start);
    std::size_t eq = i;
    while (eq < text.size() && is_blank(text[eq])) ++eq;
    if (eq >= text.size() || text[eq] != '=') {
      // Not "key=value": a stray word.
      if (in_secret) {
        if (!key.empty()) out.secrets.emplace_back(key);
      } else {
        out.shown.append(text.substr(start, i - start));
      }
      continue;
    }
    i = eq + 1;
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string value;
    const std::size_t end = keyword_value_end(text, i, value);
    in_secret = is_secret_key(key);
    if (in_secret) {
      out.shown.append(text.substr(start, i - start)).append(kMask);
      out.secrets.emplace_back(text.substr(i, end - i));
      out.secrets.push_back(value);
    } else {
      out.shown.append(text.substr(start, end - start));
    }
    i = end;
  }
}

Parsed parse(std::string_view target) {
  Parsed out;
  if (const std::size_t keywords = keywords_start(target); keywords != std::string_view::npos) {
    out.shown.append(target.substr(0, keywords));
    mask_keywords(target.substr(keywords), out);
    return out;
  }
  const Scheme scheme = scheme_of(target);
  std::size_t rest = 0;  // where the text after the user information starts
  // Any URL may carry user information: an unknown scheme is shown masked
  // as if it did. Firebird's "HOST:PATH" may too ("firebird:u:pw@db:/x").
  const bool firebird_url = target.starts_with("firebird://");
  const std::size_t scheme_end = scheme == Scheme::Firebird && !firebird_url ? std::string_view::npos
                                                                             : target.find("://");
  std::size_t at = std::string_view::npos;
  std::size_t from = 0;
  if (scheme_end != std::string_view::npos) {
    from = scheme_end + 3;
    at = userinfo_end(target, from);
  } else if (scheme == Scheme::Firebird) {
    from = std::string_view("firebird:").size();
    const std::string_view name = target.substr(from, target.find('?') - from);
    if (const std::size_t end = firebird_user_information_end(name); end != std::string_view::npos) at = from + end;
  }
  const std::size_t colon = at == std::string_view::npos ? std::string_view::npos
                                                         : target.substr(from, at - from).find(':');
  if (colon != std::string_view::npos) {
    out.shown.append(target.substr(0, from + colon + 1)).append(kMask);
    out.secrets.emplace_back(target.substr(from + colon + 1, at - from - colon - 1));
    rest = at;
  }
  const std::size_t question = target.find('?', rest);
  out.shown.append(target.substr(rest, question - rest));
  if (question != std::string_view::npos) {
    out.shown += '?';
    mask_options(scheme, target.substr(question + 1), out);
  }
  return out;
}

void replace_all(std::string& text, std::string_view part, std::string_view with) {
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + with.size())) {
    text.replace(at, part.size(), with);
  }
}

// Shorter pieces are masked only where quoted whole: replacing every "ab"
// would garble the message.
constexpr std::size_t kShortPiece = 4;

void mask_piece(std::string& message, const std::string& piece) {
  if (piece.empty()) return;
  if (piece.size() >= kShortPiece) {
    replace_all(message, piece, kMask);
    return;
  }
  for (const char* quote : {"\"", "'"}) {
    replace_all(message, std::string(quote) + piece + quote, std::string(quote) + std::string(kMask) + quote);
  }
}

}  // namespace

std::string masked_target(std::string_view target) { return parse(target).shown; }

bool is_bare_keyword_string(std::string_view target) { return keywords_start(target) == 0; }

std::string masked_message(std::string_view message, std::string_view target) {
  std::string out(message);
  std::vector<std::string> pieces;
  for (const std::string& secret : parse(target).secrets) {
    pieces.push_back(secret);
    pieces.push_back(decoded(secret));
    // The pieces an engine may quote on its own: between the characters
    // that end a part of a URI or an option.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= secret.size(); ++i) {
      if (i == secret.size() || std::string_view("&@/:?=").find(secret[i]) != std::string_view::npos) {
        pieces.push_back(secret.substr(start, i - start));
        pieces.push_back(decoded(secret.substr(start, i - start)));
        start = i + 1;
      }
    }
  }
  // A message may hold them in Windows-1252, a converted target's text.
  for (std::size_t i = 0, n = pieces.size(); i < n; ++i) {
    std::string windows1252 = windows1252_from_any(pieces[i]);
    if (windows1252 != pieces[i]) pieces.push_back(std::move(windows1252));
  }
  // Longest first, so that a piece never leaves part of a longer one.
  std::sort(pieces.begin(), pieces.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& piece : pieces) mask_piece(out, piece);
  return out;
}

}  // namespace kovo
