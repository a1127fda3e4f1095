/* A small C host of kovolink: registers one invoice (header, an item, an
 * instalment) in its own transaction and derives a CFOP. Like most Linux
 * programs it holds its texts in UTF-8 and its dates in ISO 8601; the
 * library's helpers turn them into the Windows-1252 texts and day counts
 * of the argument structs.
 *
 *   cc c_host.c $(pkg-config --cflags --libs kovolink) -o c_host
 *   kovolink init sqlite:erp.db --regime S --aliqsn 2.56
 *   ./c_host sqlite:erp.db
 */
#include <stdio.h>
#include <stdlib.h>

#include <kovolink.h>

/* The library's error report, shown on standard error instead of the
 * default; a GUI host would show a dialog here, and a host that only
 * reads errptr installs kovo_error_report_silent. */
static void KOVO_CALL show_report(void* context, const char* caption, const char* text) {
  (void)context;
  fprintf(stderr, "--- %s ---\n%s\n", caption, text);
}

/* Rolls back, prints the failure and frees its message. */
static int give_up(kovo_connection* db, const char* step, char* err) {
  char* ignored = NULL;
  fprintf(stderr, "c_host: %s failed: %s\n", step, err ? err : "(no message)");
  kovo_free(err);
  kovo_rollback(db, &ignored);
  kovo_free(ignored);
  kovo_close(db);
  return 1;
}

/* The day count of an ISO 8601 date or time; exits on a bad one. */
static double day_count(const char* iso8601) {
  char* err = NULL;
  double date = 0;
  if (kovo_date_from_iso8601(iso8601, &date, &err) != KOVO_OK) {
    fprintf(stderr, "c_host: %s\n", err);
    kovo_free(err);
    exit(1);
  }
  return date;
}

int main(int argc, char** argv) {
  char* err = NULL;
  kovo_connection* db;
  kovo_notas nota = {0}; /* every field zero or NULL: empty */
  kovo_itensnotas item = {0};
  kovo_contasnotas parcela = {0};
  kovo_cfop venda = {0};
  int32_t id = -1;
  char cfop[8];
  char* remark;
  char* description;

  if (argc != 2) {
    fprintf(stderr, "usage: c_host TARGET   (e.g. sqlite:erp.db)\n");
    return 2;
  }
  printf("kovolink %s\n", kovo_version());
  kovo_set_error_report_hook(show_report, NULL);

  /* UTF-8 to Windows-1252: a character it cannot hold is refused, with
   * its position in err, never replaced. */
  remark = kovo_windows1252_from_utf8("REGISTRADA PELO EXEMPLO EM C - AÇÃO", &err);
  description = kovo_windows1252_from_utf8("CAFÉ TORRADO E MOÍDO 500G", &err);
  if (remark == NULL || description == NULL) {
    fprintf(stderr, "c_host: %s\n", err);
    kovo_free(err);
    return 1;
  }

  db = kovo_open(argv[1], &err);
  if (db == NULL) {
    fprintf(stderr, "c_host: cannot open %s: %s\n", argv[1], err);
    kovo_free(err);
    return 1;
  }
  if (kovo_begin(db, &err) != KOVO_OK) return give_up(db, "begin", err);

  nota.numero = 5001;
  nota.modelo = "55";
  nota.serie = "1";
  nota.tipo = "1";
  nota.dataemissao = day_count("2024-03-07");
  nota.datasaida = day_count("2024-03-07");
  nota.horasaida = day_count("18:00");
  nota.naturezaoperacao = "VENDA DE MERCADORIA";
  nota.cnpjcpf = "12345678000195";
  nota.obsadicionais = remark;
  nota.totalprodutos = 120.0;
  nota.totalnota = 120.0;
  nota.consumidorfinal = "1";
  nota.basecreditoicms = 120.0;
  if (kovo_notas_incluir(db, &nota, &id, &err) != KOVO_OK) return give_up(db, "header", err);

  item.idnota = id;
  item.refvenda = "CAFE-500";
  item.descricaoproduto = description;
  item.cfop = "5102";
  item.um = "PC";
  item.quantid = 8;
  item.valorunit = 15.0;
  item.valortot = 120.0;
  item.sittrib = "101";
  item.sittribpis = "01";
  item.sittribcofins = "01";
  if (kovo_itensnotas_incluir(db, &item, &err) != KOVO_OK) return give_up(db, "item", err);

  parcela.idnota = id;
  parcela.parcela = 1;
  parcela.datavc = day_count("2024-04-06");
  parcela.valor = 120.0;
  if (kovo_contasnotas_incluir(db, &parcela, &err) != KOVO_OK) return give_up(db, "instalment", err);

  if (kovo_commit(db, &err) != KOVO_OK) return give_up(db, "commit", err);
  kovo_close(db);
  kovo_free(remark);
  kovo_free(description);
  printf("invoice %d registered\n", (int)id);

  venda.tipoempresa = "S";
  venda.uforigem = "SP";
  venda.ufdestino = "RJ";
  venda.sittrib = "102";
  venda.naocontribuinte = "S";
  if (kovo_cfop_vendas(&venda, cfop, sizeof cfop) >= sizeof cfop) return 1;
  printf("CFOP of a Simples Nacional sale from SP to a non-contributor in RJ: %s\n", cfop);
  return 0;
}
