#include "sqlite_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The few entry points of the engine's C interface the host uses. */
static struct {
  int (*open)(const char*, void**);
  int (*close)(void*);
  int (*prepare)(void*, const char*, int, void**, const char**);
  int (*step)(void*);
  int (*finalize)(void*);
  int (*column_count)(void*);
  const char* (*column_name)(void*, int);
  int (*column_type)(void*, int);
  long long (*column_int64)(void*, int);
  double (*column_double)(void*, int);
  const unsigned char* (*column_text)(void*, int);
  int (*column_bytes)(void*, int);
  const char* (*errmsg)(void*);
  int (*get_autocommit)(void*);
} sqlite;

enum { kOk = 0, kRow = 100, kDone = 101, kInteger = 1, kFloat = 2, kNull = 5 };

#ifdef _WIN32
typedef HMODULE library_handle;
#else
typedef void* library_handle;
#endif

static void bind_entry(library_handle library, const char* name, void* slot) {
#ifdef _WIN32
  FARPROC found = GetProcAddress(library, name);
#else
  void* found = dlsym(library, name);
#endif
  if (!found) {
    fprintf(stderr, "sqlite_host: the engine lacks %s\n", name);
    abort();
  }
  memcpy(slot, &found, sizeof found);
}

static void load_engine(void) {
  library_handle library;
  if (sqlite.open) return;
#ifdef _WIN32
  library = LoadLibraryA("sqlite3.dll");
  if (!library) {
    fprintf(stderr, "sqlite_host: cannot load sqlite3.dll: error %lu\n", GetLastError());
    abort();
  }
#else
  library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "sqlite_host: %s\n", dlerror());
    abort();
  }
#endif
  bind_entry(library, "sqlite3_open", &sqlite.open);
  bind_entry(library, "sqlite3_close", &sqlite.close);
  bind_entry(library, "sqlite3_prepare_v2", &sqlite.prepare);
  bind_entry(library, "sqlite3_step", &sqlite.step);
  bind_entry(library, "sqlite3_finalize", &sqlite.finalize);
  bind_entry(library, "sqlite3_column_count", &sqlite.column_count);
  bind_entry(library, "sqlite3_column_name", &sqlite.column_name);
  bind_entry(library, "sqlite3_column_type", &sqlite.column_type);
  bind_entry(library, "sqlite3_column_int64", &sqlite.column_int64);
  bind_entry(library, "sqlite3_column_double", &sqlite.column_double);
  bind_entry(library, "sqlite3_column_text", &sqlite.column_text);
  bind_entry(library, "sqlite3_column_bytes", &sqlite.column_bytes);
  bind_entry(library, "sqlite3_errmsg", &sqlite.errmsg);
  bind_entry(library, "sqlite3_get_autocommit", &sqlite.get_autocommit);
}

static unsigned char failed(sqlite_host* host, const char* message) {
  snprintf(host->message, sizeof host->message, "%s", message);
  return 0;
}

static unsigned char engine_failed(sqlite_host* host) {
  return failed(host, host->db ? sqlite.errmsg(host->db) : "not connected");
}

/* A result the library holds open. */
typedef struct result {
  void* statement;
  int has_row;
} result;

static unsigned char KOVO_CALLBACK host_open(void* context) {
  sqlite_host* host = context;
  if (host->db) return 1;
  load_engine();
  if (sqlite.open(host->path, &host->db) != kOk) {
    engine_failed(host);
    sqlite.close(host->db);
    host->db = NULL;
    return 0;
  }
  ++host->opens;
  return 1;
}

static unsigned char prepare(sqlite_host* host, const char* sql, int32_t length, void** statement) {
  *statement = NULL;
  if (!host->db) return failed(host, "not connected");
  if (sqlite.prepare(host->db, sql, length, statement, NULL) != kOk) return engine_failed(host);
  return 1;
}

static unsigned char KOVO_CALLBACK host_execute(void* context, const char* sql, int32_t length) {
  sqlite_host* host = context;
  void* statement;
  int step;
  if (!prepare(host, sql, length, &statement)) return 0;
  step = sqlite.step(statement);
  if (step != kDone && step != kRow) {
    engine_failed(host);
    sqlite.finalize(statement);
    return 0;
  }
  sqlite.finalize(statement);
  return 1;
}

static unsigned char KOVO_CALLBACK host_query(void* context, const char* sql, int32_t length,
                                              void** handle) {
  sqlite_host* host = context;
  result* opened;
  int step;
  void* statement;
  if (!prepare(host, sql, length, &statement)) return 0;
  step = sqlite.step(statement);
  if (step != kRow && step != kDone) {
    engine_failed(host);
    sqlite.finalize(statement);
    return 0;
  }
  opened = malloc(sizeof *opened);
  if (!opened) {
    sqlite.finalize(statement);
    return failed(host, "out of memory");
  }
  opened->statement = statement;
  opened->has_row = step == kRow;
  ++host->open_results;
  *handle = opened;
  return 1;
}

static int same_name(const char* a, const char* b, int32_t b_length) {
  int32_t i;
  for (i = 0; i < b_length; ++i) {
    char x = a[i], y = b[i];
    if (x == '\0') return 0;
    if (x >= 'a' && x <= 'z') x = (char)(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = (char)(y - 'a' + 'A');
    if (x != y) return 0;
  }
  return a[b_length] == '\0';
}

static unsigned char KOVO_CALLBACK host_read(void* context, void* handle, const char* name,
                                             int32_t name_length, kovo_host_value* value) {
  sqlite_host* host = context;
  result* open = handle;
  int column = 0, count = sqlite.column_count(open->statement);
  while (column < count && !same_name(sqlite.column_name(open->statement, column), name, name_length)) {
    ++column;
  }
  if (column == count) {
    snprintf(host->message, sizeof host->message, "Field '%.*s' not found", (int)name_length, name);
    return 0;
  }
  value->kind = KOVO_HOST_NULL;
  if (!open->has_row) return 1;
  switch (sqlite.column_type(open->statement, column)) {
    case kNull:
      break;
    case kInteger:
      value->kind = KOVO_HOST_INTEGER;
      value->integer = sqlite.column_int64(open->statement, column);
      break;
    case kFloat:
      value->kind = KOVO_HOST_FLOAT;
      value->real = sqlite.column_double(open->statement, column);
      break;
    default:
      value->kind = KOVO_HOST_TEXT;
      value->text = (const char*)sqlite.column_text(open->statement, column);
      value->length = sqlite.column_bytes(open->statement, column);
      break;
  }
  return 1;
}

static void KOVO_CALLBACK host_close(void* context, void* handle) {
  sqlite_host* host = context;
  result* open = handle;
  sqlite.finalize(open->statement);
  free(open);
  --host->open_results;
}

static void KOVO_CALLBACK host_message(void* context, const char** text, int32_t* length) {
  sqlite_host* host = context;
  *text = host->message;
  *length = (int32_t)strlen(host->message);
}

void sqlite_host_init(sqlite_host* host, const char* path) {
  memset(host, 0, sizeof *host);
  snprintf(host->path, sizeof host->path, "%s", path);
}

int sqlite_host_exec(sqlite_host* host, const char* sql) {
  if (!host_open(host)) return 1;
  while (*sql) {
    void* statement = NULL;
    const char* rest = NULL;
    int step;
    if (sqlite.prepare(host->db, sql, -1, &statement, &rest) != kOk) return !engine_failed(host);
    if (!statement) break; /* only blanks or comments left */
    do step = sqlite.step(statement); while (step == kRow);
    sqlite.finalize(statement);
    if (step != kDone) return !engine_failed(host);
    sql = rest;
  }
  return 0;
}

long long sqlite_host_number(sqlite_host* host, const char* sql) {
  void* statement;
  long long number = -1;
  if (!host_open(host) || !prepare(host, sql, -1, &statement)) return -1;
  if (sqlite.step(statement) == kRow) number = sqlite.column_int64(statement, 0);
  sqlite.finalize(statement);
  return number;
}

int sqlite_host_in_transaction(sqlite_host* host) {
  return host->db && !sqlite.get_autocommit(host->db);
}

void sqlite_host_disconnect(sqlite_host* host) {
  if (host->db) sqlite.close(host->db);
  host->db = NULL;
}

kovo_host_connection sqlite_host_record(sqlite_host* host) {
  kovo_host_connection record;
  memset(&record, 0, sizeof record);
  record.size = (int32_t)sizeof record;
  record.context = host;
  record.open = host_open;
  record.execute = host_execute;
  record.query = host_query;
  record.read = host_read;
  record.close = host_close;
  record.message = host_message;
  return record;
}
