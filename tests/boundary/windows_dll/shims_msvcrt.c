/* msvcrt.dll as kovolink.dll uses it. Memory and byte-string functions are
 * glibc's own (the same cdecl contract); the rest are small: the start-up
 * table walker and the runtime's locks, and, for the runtime's last words
 * before abort, the standard streams in msvcrt's FILE layout. */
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

static _Noreturn void msvcrt_abort(void) { shim_fail("abort() called"); }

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

const Shim kMsvcrtShims[] = {
    {"__mb_cur_max", SHIM(&mb_cur_max)},
    {"_initterm", SHIM(msvcrt_initterm)},
    {"_iob", SHIM(&iob)},
    {"_lock", SHIM(msvcrt_lock)},
    {"_unlock", SHIM(msvcrt_unlock)},
    {"abort", SHIM(msvcrt_abort)},
    {"calloc", SHIM(calloc)},
    {"fprintf", SHIM(msvcrt_fprintf)},
    {"fputc", SHIM(msvcrt_fputc)},
    {"fputs", SHIM(msvcrt_fputs)},
    {"free", SHIM(free)},
    {"fwrite", SHIM(msvcrt_fwrite)},
    {"getenv", SHIM(getenv)}, /* the process environment, as on Windows */
    {"malloc", SHIM(malloc)},
    {"memchr", SHIM(memchr)},
    {"memcmp", SHIM(memcmp)},
    {"memcpy", SHIM(memcpy)},
    {"memmove", SHIM(memmove)},
    {"memset", SHIM(memset)},
    {"realloc", SHIM(realloc)},
    {"strcmp", SHIM(strcmp)},
    {"strlen", SHIM(strlen)},
    {"vfprintf", SHIM(msvcrt_vfprintf)},
    {NULL, 0},
};
