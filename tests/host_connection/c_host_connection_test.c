/* A C host that keeps its own SQLite connection and its own transaction and
 * lets kovolink write through the record of its routines (kovo_open_host):
 * what the operations write is visible inside the host's transaction, gone
 * after the host rolls back, there after it commits; the host's failures
 * come back with the host's message; kovolink never touches the host's
 * transaction or its connection.
 *   c_host_connection_test SCHEMA.sql WORK_DIR */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kovolink.h"
#include "sqlite_host.h"

static int failures = 0;

#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                          \
    }                                                                      \
  } while (0)

static char last_report[4096];
static int reports = 0;

static void record_report(void* context, const char* caption, const char* text) {
  (void)context;
  (void)caption;
  snprintf(last_report, sizeof last_report, "%s", text);
  ++reports;
}

static char* read_all(const char* path) {
  FILE* file = fopen(path, "rb");
  long size;
  char* text;
  if (!file) return NULL;
  fseek(file, 0, SEEK_END);
  size = ftell(file);
  fseek(file, 0, SEEK_SET);
  text = malloc((size_t)size + 1);
  if (text && fread(text, 1, (size_t)size, file) != (size_t)size) {
    free(text);
    text = NULL;
  }
  if (text) text[size] = '\0';
  fclose(file);
  return text;
}

/* One invoice: header, item, instalment, coupon link. The number of
 * operations that succeeded. */
static int register_invoice(kovo_connection* db) {
  kovo_notas nota;
  kovo_itensnotas item;
  kovo_contasnotas parcela;
  kovo_cupom cupom;
  int32_t id = -1;
  int done = 0;
  char* err = NULL;
  memset(&nota, 0, sizeof nota);
  memset(&item, 0, sizeof item);
  memset(&parcela, 0, sizeof parcela);
  memset(&cupom, 0, sizeof cupom);
  nota.numero = 7001;
  nota.modelo = "55";
  nota.dataemissao = 45358;
  nota.totalnota = 99.5;
  if (kovo_notas_incluir(db, &nota, &id, &err) == KOVO_OK) ++done;
  item.idnota = id;
  item.refvenda = "CAFE-500";
  item.cfop = "5102";
  item.valortot = 99.5;
  if (kovo_itensnotas_incluir(db, &item, &err) == KOVO_OK) ++done;
  parcela.idnota = id;
  parcela.parcela = 1;
  parcela.datavc = 45388;
  parcela.valor = 99.5;
  if (kovo_contasnotas_incluir(db, &parcela, &err) == KOVO_OK) ++done;
  cupom.idnota = id;
  cupom.coo = 55;
  cupom.idimpressora = 2;
  if (kovo_cupom_incluir(db, &cupom, &err) == KOVO_OK) ++done;
  if (err) fprintf(stderr, "register_invoice: %s\n", err);
  kovo_free(err);
  return done;
}

static const char* const kTables[] = {"NOTAS", "ITENSNOTAS", "CONTASNOTAS", "CUPOM_NFE"};

/* Rows of each table as `host` sees them, all equal to `expected`. */
static int rows_are(sqlite_host* host, long long expected) {
  size_t i;
  int all = 1;
  for (i = 0; i < sizeof kTables / sizeof kTables[0]; ++i) {
    char sql[64];
    snprintf(sql, sizeof sql, "SELECT COUNT(*) FROM %s", kTables[i]);
    if (sqlite_host_number(host, sql) != expected) {
      fprintf(stderr, "%s: expected %lld rows\n", kTables[i], expected);
      all = 0;
    }
  }
  return all;
}

static void visibility_follows_the_hosts_transaction(const char* path) {
  sqlite_host host, outside;
  kovo_host_connection record;
  kovo_connection* db;
  char* err = NULL;
  sqlite_host_init(&host, path);
  sqlite_host_init(&outside, path);
  record = sqlite_host_record(&host);

  /* Passed closed: the first statement opens it through the host. */
  db = kovo_open_host(&record, &err);
  CHECK(db != NULL);
  if (!db) return;
  CHECK(host.db == NULL);
  CHECK(register_invoice(db) == 4);
  CHECK(host.opens == 1);
  CHECK(rows_are(&host, 1));
  CHECK(sqlite_host_exec(&host, "DELETE FROM NOTAS; DELETE FROM ITENSNOTAS; DELETE FROM CONTASNOTAS;"
                                "DELETE FROM CUPOM_NFE; UPDATE PARAMETROS SET PARAMETROS_ULTIMOIDNOTA = 1") == 0);

  /* Inside the host's transaction: visible to the host only, then gone. */
  CHECK(sqlite_host_exec(&host, "BEGIN IMMEDIATE") == 0);
  CHECK(register_invoice(db) == 4);
  CHECK(sqlite_host_in_transaction(&host));
  CHECK(rows_are(&host, 1));
  CHECK(rows_are(&outside, 0));
  CHECK(sqlite_host_exec(&host, "ROLLBACK") == 0);
  CHECK(rows_are(&host, 0));
  CHECK(sqlite_host_number(&host, "SELECT PARAMETROS_ULTIMOIDNOTA FROM PARAMETROS") == 1);

  /* ... and committed: there for everyone. */
  CHECK(sqlite_host_exec(&host, "BEGIN IMMEDIATE") == 0);
  CHECK(register_invoice(db) == 4);
  CHECK(rows_are(&outside, 0));
  CHECK(sqlite_host_exec(&host, "COMMIT") == 0);
  CHECK(rows_are(&outside, 1));
  CHECK(host.open_results == 0);
  CHECK(reports == 0);

  kovo_close(db);
  CHECK(host.db != NULL); /* the host's connection outlives the handle */
  sqlite_host_disconnect(&host);
  sqlite_host_disconnect(&outside);
}

static void transaction_calls_are_refused_and_the_handle_alone_is_freed(const char* path) {
  sqlite_host host;
  kovo_host_connection record;
  kovo_connection* db;
  char* err = NULL;
  kovo_result (*const calls[])(kovo_connection*, char**) = {kovo_begin, kovo_commit, kovo_rollback};
  size_t i;
  sqlite_host_init(&host, path);
  record = sqlite_host_record(&host);
  db = kovo_open_host(&record, &err);
  CHECK(db != NULL);
  if (!db) return;
  CHECK(sqlite_host_exec(&host, "BEGIN IMMEDIATE") == 0);
  for (i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    CHECK(calls[i](db, &err) == KOVO_DATABASE_ERROR);
    CHECK(err != NULL && strstr(err, "host's transaction") != NULL);
    CHECK(sqlite_host_in_transaction(&host));
  }
  kovo_free(err);
  kovo_close(db);
  CHECK(sqlite_host_in_transaction(&host)); /* neither rolled back nor closed */
  CHECK(sqlite_host_exec(&host, "ROLLBACK") == 0);
  sqlite_host_disconnect(&host);
}

static void the_hosts_failure_is_the_database_error(const char* path) {
  sqlite_host host;
  kovo_host_connection record;
  kovo_connection* db;
  kovo_cupom cupom;
  char* err = NULL;
  const char* head = "[e:quorbis_999999]\r\n\r\nErro retornado pelo processamento\r\n\r\n";
  sqlite_host_init(&host, path);
  record = sqlite_host_record(&host);
  db = kovo_open_host(&record, &err);
  CHECK(db != NULL);
  if (!db) return;
  CHECK(sqlite_host_exec(&host, "BEGIN IMMEDIATE; DROP TABLE CUPOM_NFE") == 0);
  memset(&cupom, 0, sizeof cupom);
  cupom.idnota = 1;
  reports = 0;
  CHECK(kovo_cupom_incluir(db, &cupom, &err) == KOVO_DATABASE_ERROR);
  CHECK(err != NULL && strcmp(err, "no such table: CUPOM_NFE") == 0);
  CHECK(reports == 1);
  CHECK(strncmp(last_report, head, strlen(head)) == 0);
  CHECK(strstr(last_report, "no such table: CUPOM_NFE\r\n\r\nVerifique e tente novamente!") != NULL);
  CHECK(sqlite_host_exec(&host, "ROLLBACK") == 0);
  kovo_free(err);
  kovo_close(db);
  sqlite_host_disconnect(&host);
}

static void a_record_without_its_routines_is_refused(void) {
  sqlite_host host;
  kovo_host_connection whole, record;
  char* err = NULL;
  struct {
    const char* name;
    int32_t size;
    size_t nil_offset; /* a routine made nil, 0 for none */
    const char* message;
  } cases[] = {
      {"too small", 8, 0, "size is 8"},
      {"no open", 0, offsetof(kovo_host_connection, open), "no open routine"},
      {"no read", 0, offsetof(kovo_host_connection, read), "no read routine"},
      {"no message", 0, offsetof(kovo_host_connection, message), "no message routine"},
  };
  size_t i;
  sqlite_host_init(&host, "unused");
  whole = sqlite_host_record(&host);
  CHECK(kovo_open_host(NULL, &err) == NULL);
  CHECK(err != NULL && strstr(err, "no record") != NULL);
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    record = whole;
    if (cases[i].size) record.size = cases[i].size;
    if (cases[i].nil_offset) memset((char*)&record + cases[i].nil_offset, 0, sizeof record.open);
    CHECK(kovo_open_host(&record, &err) == NULL);
    if (!err || !strstr(err, cases[i].message)) {
      fprintf(stderr, "%s: %s\n", cases[i].name, err ? err : "(no message)");
      ++failures;
    }
  }
  kovo_free(err);
}

int main(int argc, char** argv) {
  char path[1024];
  char* schema;
  sqlite_host setup;
  if (argc != 3) {
    fprintf(stderr, "usage: c_host_connection_test SCHEMA.sql WORK_DIR\n");
    return 2;
  }
  snprintf(path, sizeof path, "%s/host.db", argv[2]);
  remove(path);
  schema = read_all(argv[1]);
  if (!schema) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  sqlite_host_init(&setup, path);
  if (sqlite_host_exec(&setup, schema) != 0) {
    fprintf(stderr, "schema: %s\n", setup.message);
    return 2;
  }
  free(schema);
  sqlite_host_disconnect(&setup);
  kovo_set_error_report_hook(record_report, NULL);

  visibility_follows_the_hosts_transaction(path);
  transaction_calls_are_refused_and_the_handle_alone_is_freed(path);
  the_hosts_failure_is_the_database_error(path);
  a_record_without_its_routines_is_refused();

  remove(path);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  else printf("C host on its own connection: all checks passed\n");
  return failures ? 1 : 0;
}
