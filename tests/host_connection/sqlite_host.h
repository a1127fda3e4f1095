/* A host that holds its own SQLite connection and hands kovolink the record
 * of routines over it, as a C host (or, through the DLL, a Delphi host)
 * does. The engine's library is loaded at run time, so the same file serves
 * the native C API tests and the 32-bit boundary tests. */
#ifndef KOVO_TEST_SQLITE_HOST_H
#define KOVO_TEST_SQLITE_HOST_H

#include <stdint.h>

#include "kovolink.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sqlite_host {
  char path[1024];
  void* db; /* NULL while closed: the open routine opens it */
  char message[1024];
  int opens;        /* times the open routine found the connection closed */
  int open_results; /* results opened and not yet closed */
} sqlite_host;

/* Remembers the file; the connection stays closed. */
void sqlite_host_init(sqlite_host* host, const char* path);
/* The host's own statements (its transaction, its checks); 0 on success,
 * the engine's message in host->message otherwise. */
int sqlite_host_exec(sqlite_host* host, const char* sql);
/* The integer of the first column of the first row, -1 on failure. */
long long sqlite_host_number(sqlite_host* host, const char* sql);
/* Whether a transaction of the host is open on the connection. */
int sqlite_host_in_transaction(sqlite_host* host);
void sqlite_host_disconnect(sqlite_host* host);

/* The record over this host, every routine filled. */
kovo_host_connection sqlite_host_record(sqlite_host* host);

#ifdef __cplusplus
}
#endif

#endif
