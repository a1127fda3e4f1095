/* A C host of the C interface, as an integrator writes one: built by MinGW
 * against kovolink.h and the import library and run under Wine with
 * kovolink.dll, and built natively against libkovolink.so, so that what the
 * two store can be compared.
 *
 *   c_api_host DIR
 *   c_api_host --server TARGET BARE_TARGET CUT_TARGET
 *
 * DIR (ASCII) holds "Usuários/ação.db", an issuer database made by
 * `kovolink init`, and "vazio.db", an empty file. The host names the first
 * in its platform's path texts: Windows-1252 in Windows, UTF-8 in Linux.
 * With --server, TARGET is an issuer database on a server, BARE_TARGET a
 * database without the tables, and CUT_TARGET reaches TARGET through a
 * relay that loses the answer to the first document's commit; TARGET sets
 * a short lock_timeout, so that a held counter row is met, not waited for.
 * It registers a whole sale, rolls one back, shows a database error's
 * message, meets another connection's lock (KOVO_BUSY) and registers
 * again, and on a server commits across the cut (KOVO_OUTCOME_UNKNOWN),
 * printing one line per step; exit status 0 when every step went as
 * expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kovolink.h"

#ifdef _WIN32
#define SEP "\\"
/* "Usuários\ação.db" in Windows-1252 */
#define DATABASE "Usu\xE1rios" SEP "a\xE7\xE3o.db"
#else
#define SEP "/"
#define DATABASE "Usu\xC3\xA1rios" SEP "a\xC3\xA7\xC3\xA3o.db"
#endif

static int failures = 0;

static void check(int ok, const char* what, const char* detail) {
  printf("%s %s%s%s\n", ok ? "ok" : "FAIL", what, detail ? ": " : "", detail ? detail : "");
  if (!ok) ++failures;
}

/* The report hook, in the interface's convention (stdcall in 32-bit
 * Windows): counts the reports and keeps the last text. */
struct reports {
  int count;
  char caption[64];
  char text[512];
};

static void KOVO_CALL on_report(void* context, const char* caption, const char* text) {
  struct reports* r = (struct reports*)context;
  ++r->count;
  snprintf(r->caption, sizeof r->caption, "%s", caption);
  snprintf(r->text, sizeof r->text, "%s", text);
}

static kovo_connection* open_or_die(const char* target) {
  char* err = NULL;
  kovo_connection* db = kovo_open(target, &err);
  if (db == NULL) {
    printf("FAIL open %s: %s\n", target, err ? err : "(no message)");
    kovo_free(err);
    exit(1);
  }
  return db;
}

/* A header of the sale, its remark given in UTF-16 as a managed host holds
 * it ("AÇÃO — 5%"). */
static kovo_result header(kovo_connection* db, int32_t numero, int32_t* id, char** err) {
  static const uint16_t remark16[] = {'A', 0xC7, 0xC3, 'O', ' ', 0x2014, ' ', '5', '%', 0};
  char* remark = kovo_windows1252_from_utf16(remark16, err);
  if (remark == NULL) return KOVO_ERROR;
  kovo_notas nota;
  memset(&nota, 0, sizeof nota);
  nota.numero = numero;
  nota.modelo = "55";
  nota.serie = "1";
  nota.dataemissao = 45358;
  nota.horasaida = 0.75;
  nota.cnpjcpf = "12345678000199";
  nota.obsadicionais = remark;
  nota.totalprodutos = 120.5;
  nota.totalnota = 120.5;
  const kovo_result result = kovo_notas_incluir(db, &nota, id, err);
  kovo_free(remark);
  return result;
}

static int sale(kovo_connection* db, int32_t numero) {
  char* err = NULL;
  int32_t id = -1;
  kovo_result r = kovo_begin(db, &err);
  if (r == KOVO_OK) r = header(db, numero, &id, &err);
  if (r == KOVO_OK) {
    kovo_itensnotas item;
    memset(&item, 0, sizeof item);
    item.idnota = id;
    item.refvenda = "CAFE-500";
    item.descricaoproduto = "Caf\xE9 torrado 500 g";
    item.cfop = "5102";
    item.quantid = 2;
    item.valorunit = 60.25;
    item.valortot = 120.5;
    item.sittrib = "102";
    r = kovo_itensnotas_incluir(db, &item, &err);
  }
  if (r == KOVO_OK) {
    const kovo_contasnotas parcela = {id, 1, 45388, 120.5};
    r = kovo_contasnotas_incluir(db, &parcela, &err);
  }
  if (r == KOVO_OK) {
    const kovo_cupom cupom = {id, 4321, 2};
    r = kovo_cupom_incluir(db, &cupom, &err);
  }
  if (r == KOVO_OK) r = kovo_commit(db, &err);
  if (r != KOVO_OK) {
    char* ignored = NULL;
    kovo_rollback(db, &ignored);
    kovo_free(ignored);
  }
  char line[600];
  snprintf(line, sizeof line, "invoice %d, result %d%s%s", (int)id, (int)r, err ? ", " : "", err ? err : "");
  check(r == KOVO_OK && id > 0, "a whole sale committed", line);
  kovo_free(err);
  return r == KOVO_OK ? id : -1;
}

/* A commit whose answer the relay loses: the outcome is unknown, and the
 * connection is broken. */
static void lost_commit(const char* cut_target) {
  kovo_connection* db = open_or_die(cut_target);
  char* err = NULL;
  int32_t id = -1;
  kovo_result r = kovo_begin(db, &err);
  if (r == KOVO_OK) r = header(db, 7004, &id, &err);
  check(r == KOVO_OK, "a header through the relay", err);
  kovo_free(err);
  err = NULL;
  r = kovo_commit(db, &err);
  char line[800];
  snprintf(line, sizeof line, "result %d, message \"%s\"", (int)r, err ? err : "");
  check(r == KOVO_OUTCOME_UNKNOWN && err, "a commit whose answer was lost", line);
  kovo_free(err);
  err = NULL;
  r = kovo_rollback(db, &err);
  snprintf(line, sizeof line, "result %d, message \"%s\"", (int)r, err ? err : "");
  check(r == KOVO_DATABASE_ERROR, "nothing to roll back on the broken connection", line);
  kovo_free(err);
  kovo_close(db);
}

int main(int argc, char** argv) {
  const int server = argc == 5 && strcmp(argv[1], "--server") == 0;
  if (argc != 2 && !server) {
    fprintf(stderr, "usage: c_api_host DIR\n       c_api_host --server TARGET BARE_TARGET CUT_TARGET\n");
    return 2;
  }
  check(strcmp(kovo_version(), KOVO_VERSION) == 0, "the library's version is the header's", kovo_version());

  static char target[1024], empty[1024];
  if (server) {
    snprintf(target, sizeof target, "%s", argv[2]);
    snprintf(empty, sizeof empty, "%s", argv[3]);
  } else {
    snprintf(target, sizeof target, "sqlite:%s" SEP DATABASE, argv[1]);
    snprintf(empty, sizeof empty, "sqlite:%s" SEP "vazio.db", argv[1]);
  }
  /* How each engine words a missing table. */
  const char* no_table = server ? "does not exist" : "no such table";

  struct reports reports;
  memset(&reports, 0, sizeof reports);
  kovo_set_error_report_hook(&on_report, &reports);

  kovo_connection* db = open_or_die(target);
  const int first = sale(db, 7001);

  /* Rolled back: the counter and the tables stay as they were. */
  {
    char* err = NULL;
    int32_t id = -1;
    kovo_result r = kovo_begin(db, &err);
    if (r == KOVO_OK) r = header(db, 7002, &id, &err);
    if (r == KOVO_OK) r = kovo_rollback(db, &err);
    check(r == KOVO_OK && id == first + 1, "a header rolled back", err);
    kovo_free(err);
  }

  /* A database error: its message through errptr, the report once. */
  {
    kovo_connection* bare = open_or_die(empty);
    char* err = NULL;
    int32_t id = 0;
    const kovo_result r = header(bare, 1, &id, &err);
    char line[800];
    snprintf(line, sizeof line, "result %d, id %d, message \"%s\", %d report(s) captioned \"%s\"", (int)r,
             (int)id, err ? err : "", reports.count, reports.caption);
    check(r == KOVO_DATABASE_ERROR && id == -1 && err && strstr(err, no_table) &&
              reports.count == 1 && strcmp(reports.caption, "Erro") == 0 && strstr(reports.text, err),
          "a database error's message", line);
    kovo_free(err);

    /* The library's own silent hook, called in the same convention. */
    kovo_set_error_report_hook(&kovo_error_report_silent, NULL);
    err = NULL;
    const kovo_result silent = header(bare, 1, &id, &err);
    check(silent == KOVO_DATABASE_ERROR && err && strstr(err, no_table) && reports.count == 1,
          "the silent hook shows nothing; the message still comes back", err);
    kovo_free(err);
    kovo_set_error_report_hook(&on_report, &reports);
    kovo_close(bare);
  }

  /* Another connection holds the write lock (on a server, the counter row
   * its own header updated) past the wait: KOVO_BUSY, and the same header
   * succeeds once the lock is gone. */
  {
    kovo_connection* other = open_or_die(target);
    char* err = NULL;
    int32_t id = 0;
    kovo_result r = kovo_begin(other, &err);
    if (r == KOVO_OK && server) r = header(other, 7999, &id, &err);
    check(r == KOVO_OK, "another connection takes the write lock", err);
    id = 0;
    r = header(db, 7003, &id, &err);
    char line[600];
    snprintf(line, sizeof line, "result %d, message \"%s\"", (int)r, err ? err : "");
    check(r == KOVO_BUSY && id == -1 && err && (server || strcmp(err, "database is locked") == 0),
          "a lock held elsewhere is KOVO_BUSY", line);
    kovo_free(err);
    err = NULL;
    kovo_rollback(other, &err);
    kovo_close(other);
    const int again = sale(db, 7003);
    check(again == first + 1, "the sale runs again after the lock", NULL);
  }

  /* The CFOP and the conversions back to the host's texts. */
  {
    kovo_cfop venda;
    memset(&venda, 0, sizeof venda);
    venda.tipoempresa = "S";
    venda.uforigem = "SP";
    venda.ufdestino = "RJ";
    venda.sittrib = "102";
    venda.naocontribuinte = "S";
    char cfop[8];
    const size_t length = kovo_cfop_vendas(&venda, cfop, sizeof cfop);
    check(length == 4 && strcmp(cfop, "6108") == 0, "the CFOP of a sale", cfop);
    char* err = NULL;
    uint16_t* wide = kovo_utf16_from_windows1252("a\xE7\xE3o \x80", &err);
    check(wide && wide[1] == 0xE7 && wide[2] == 0xE3 && wide[5] == 0x20AC && wide[6] == 0,
          "Windows-1252 to UTF-16", err);
    kovo_free(wide);
    kovo_free(err);
  }

  kovo_close(db);
  if (server) lost_commit(argv[4]);
  kovo_set_error_report_hook(NULL, NULL);
  printf("%s: %d failure(s)\n", failures ? "FAILED" : "passed", failures);
  return failures ? 1 : 0;
}
