/* msvcrt.dll as kovolink.dll uses it. Memory and byte-string functions are
 * glibc's own (the same cdecl contract); the rest are small: the start-up
 * table walker, the runtime's locks, errno, the three standard streams in
 * msvcrt's FILE layout, the "C" locale, and 16-bit wide strings. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shims.h"

/* msvcrt's FILE; _iob holds stdin, stdout and stderr. */
typedef struct {
  char* ptr;
  int count;
  char* base;
  int flag;
  int file;
  int charbuf;
  int bufsiz;
  char* tmpfname;
} MsvcrtFile;

static MsvcrtFile iob[3] = {{.file = 0}, {.file = 1}, {.file = 2}};
static int mb_cur_max = 1; /* the "C" locale */

static FILE* stream_of(MsvcrtFile* file) {
  if (file == &iob[1]) return stdout;
  if (file == &iob[2]) return stderr;
  shim_fail("a stream other than stdout or stderr: %p", (void*)file);
}

typedef void (*Initializer)(void);

static void msvcrt_initterm(Initializer* begin, Initializer* end) {
  for (Initializer* entry = begin; entry < end; ++entry) {
    if (*entry) (*entry)();
  }
}

/* The runtime's own locks, by number; one thread holds them here. */
enum { kLocks = 36 };
static int lock_depth[kLocks];

static void msvcrt_lock(int number) {
  if (number < 0 || number >= kLocks) shim_fail("_lock(%d)", number);
  ++lock_depth[number];
}

static void msvcrt_unlock(int number) {
  if (number < 0 || number >= kLocks || lock_depth[number] == 0) {
    shim_fail("_unlock(%d) of a lock not held", number);
  }
  --lock_depth[number];
}

static int* msvcrt_errno(void) { return &errno; }

static _Noreturn void msvcrt_amsg_exit(int code) { shim_fail("_amsg_exit(%d)", code); }
static _Noreturn void msvcrt_abort(void) { shim_fail("abort() called"); }
static _Noreturn void msvcrt_exit(int code) { shim_fail("exit(%d) called", code); }
static _Noreturn void msvcrt_assert(const char* message, const char* file, unsigned line) {
  shim_fail("assertion failed: %s, %s:%u", message, file, line);
}

static size_t msvcrt_fwrite(const void* data, size_t size, size_t count, MsvcrtFile* file) {
  return fwrite(data, size, count, stream_of(file));
}
static int msvcrt_fputs(const char* text, MsvcrtFile* file) { return fputs(text, stream_of(file)); }
static int msvcrt_fputc(int c, MsvcrtFile* file) { return fputc(c, stream_of(file)); }
static int msvcrt_vfprintf(MsvcrtFile* file, const char* format, va_list arguments) {
  return vfprintf(stream_of(file), format, arguments);
}
static int msvcrt_fprintf(MsvcrtFile* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = vfprintf(stream_of(file), format, arguments);
  va_end(arguments);
  return written;
}

/* msvcrt's lconv: the "C" locale, fixed here rather than glibc's. */
typedef struct {
  const char *decimal_point, *thousands_sep, *grouping, *int_curr_symbol, *currency_symbol,
      *mon_decimal_point, *mon_thousands_sep, *mon_grouping, *positive_sign, *negative_sign;
  char int_frac_digits, frac_digits, p_cs_precedes, p_sep_by_space, n_cs_precedes,
      n_sep_by_space, p_sign_posn, n_sign_posn;
} MsvcrtLconv;

static MsvcrtLconv c_locale = {".", "", "", "", "", "", "", "", "", "",
                               127, 127, 127, 127, 127, 127, 127, 127};

static MsvcrtLconv* msvcrt_localeconv(void) { return &c_locale; }

/* Only the "C" locale is served: queried, or set by name. */
static const char* msvcrt_setlocale(int category, const char* locale) {
  if (category < 0 || category > 5) return NULL;
  if (!locale || strcmp(locale, "C") == 0) return "C";
  shim_fail("setlocale(%d, \"%s\"): only \"C\" is served", category, locale);
}

/* Windows' wchar_t has 16 bits. */
static size_t msvcrt_wcslen(const uint16_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

const Shim kMsvcrtShims[] = {
    {"__mb_cur_max", SHIM(&mb_cur_max)},
    {"_amsg_exit", SHIM(msvcrt_amsg_exit)},
    {"_assert", SHIM(msvcrt_assert)},
    {"_errno", SHIM(msvcrt_errno)},
    {"_initterm", SHIM(msvcrt_initterm)},
    {"_iob", SHIM(&iob)},
    {"_lock", SHIM(msvcrt_lock)},
    {"_strdup", SHIM(strdup)},
    {"_unlock", SHIM(msvcrt_unlock)},
    {"abort", SHIM(msvcrt_abort)},
    {"atoi", SHIM(atoi)},
    {"calloc", SHIM(calloc)},
    {"exit", SHIM(msvcrt_exit)},
    {"fprintf", SHIM(msvcrt_fprintf)},
    {"fputc", SHIM(msvcrt_fputc)},
    {"fputs", SHIM(msvcrt_fputs)},
    {"free", SHIM(free)},
    {"fwrite", SHIM(msvcrt_fwrite)},
    {"getenv", SHIM(getenv)},
    {"localeconv", SHIM(msvcrt_localeconv)},
    {"malloc", SHIM(malloc)},
    {"memchr", SHIM(memchr)},
    {"memcmp", SHIM(memcmp)},
    {"memcpy", SHIM(memcpy)},
    {"memmove", SHIM(memmove)},
    {"memset", SHIM(memset)},
    {"realloc", SHIM(realloc)},
    {"setlocale", SHIM(msvcrt_setlocale)},
    {"strchr", SHIM(strchr)},
    {"strcmp", SHIM(strcmp)},
    {"strlen", SHIM(strlen)},
    {"strncmp", SHIM(strncmp)},
    {"vfprintf", SHIM(msvcrt_vfprintf)},
    {"wcslen", SHIM(msvcrt_wcslen)},
    {NULL, 0},
};
