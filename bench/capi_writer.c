/* A C host of the benchmarks: registers COUNT invoices (a header and one
 * item each, numbers FIRST, FIRST+1, ...) through the C interface, each in
 * its own transaction, retrying a busy one as include/kovolink.h advises.
 * One line per invoice on standard output, as the tool writes them:
 * "invoice N registered: ...", "invoice N: not registered: ..." and, for
 * each retry, "...; trying again in 0 ms".
 *
 *   kovolink_capi_writer TARGET FIRST COUNT
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <kovolink.h>

enum { kTries = 12 };

static void pause_ms(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}

/* One try: the whole invoice in one transaction. */
static kovo_result register_once(kovo_connection* db, int32_t numero, int32_t* id, int* at_begin, char** err) {
  kovo_notas nota = {0};
  kovo_itensnotas item = {0};
  kovo_result result;
  char* ignored = NULL;
  *at_begin = 0;
  result = kovo_begin(db, err);
  if (result != KOVO_OK) {
    *at_begin = 1;
    return result;
  }
  nota.numero = numero;
  nota.modelo = "55";
  result = kovo_notas_incluir(db, &nota, id, err);
  if (result == KOVO_OK) {
    item.idnota = *id;
    item.refvenda = "A";
    item.valortot = 10;
    result = kovo_itensnotas_incluir(db, &item, err);
  }
  if (result == KOVO_OK) return kovo_commit(db, err);
  kovo_rollback(db, &ignored);
  kovo_free(ignored);
  return result;
}

int main(int argc, char** argv) {
  char* err = NULL;
  kovo_connection* db;
  int32_t first, count, n;
  int failed = 0;
  if (argc != 4) {
    fprintf(stderr, "usage: kovolink_capi_writer TARGET FIRST COUNT\n");
    return 2;
  }
  first = (int32_t)atol(argv[2]);
  count = (int32_t)atol(argv[3]);
  kovo_set_error_report_hook(kovo_error_report_silent, NULL);
  db = kovo_open(argv[1], &err);
  if (db == NULL) {
    fprintf(stderr, "kovolink_capi_writer: %s\n", err);
    kovo_free(err);
    return 2;
  }
  for (n = first; n < first + count; ++n) {
    int32_t id = -1;
    int tries = 0, at_begin = 0;
    kovo_result result;
    for (;;) {
      kovo_free(err);
      err = NULL;
      result = register_once(db, n, &id, &at_begin, &err);
      if (result != KOVO_BUSY || ++tries == kTries) break;
      /* Busy at a call or the commit: a writer that held the counter has
       * committed, so it is free now: at once. Busy at the begin: its lock
       * wait ran out with the counter still held: a pause first. */
      printf("invoice %d: %s; trying again in %d ms\n", (int)n, err ? err : "busy", at_begin ? 100 : 0);
      if (at_begin) pause_ms(100);
    }
    if (result == KOVO_OK) {
      printf("invoice %d registered: id %d\n", (int)n, (int)id);
    } else {
      printf("invoice %d: not registered: %s\n", (int)n, err ? err : "(no message)");
      ++failed;
    }
  }
  kovo_free(err);
  kovo_close(db);
  return failed ? 1 : 0;
}
