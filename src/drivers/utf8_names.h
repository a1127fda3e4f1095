// Firebird's client and embedded engine convert a database's file name
// between UTF-8 and the "system" character set, which on Linux they take
// from the calling thread's LC_CTYPE: under the "C" locale that every
// program starts in it is ASCII, and a name with a "ç" fails ("Cannot
// transliterate character between character sets"). The names the driver
// passes are UTF-8 already, so for the calls that take or load them the
// thread's LC_CTYPE is UTF-8, for that thread alone and only during the
// call; the process's locale is never touched.
#pragma once

namespace kovo::firebird {

class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before, when changed
};

}  // namespace kovo::firebird
