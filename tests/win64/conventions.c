/* What a Delphi Win64 host relies on and a Pascal compiler cannot show:
 * kovolink.dll for 64-bit Windows called exactly as such a host calls it
 * (checked_call.S), over texts with Delphi Win64's 16-byte header.
 *   - every argument, the fifth and later ones from the stack, a 32-bit
 *     Integer read from the low half of its 8-byte slot only;
 *   - RBX, RBP, RDI, RSI, R12-R15 and XMM6-15 preserved;
 *   - the host's MXCSR ($1900, exceptions unmasked) and x87 control word
 *     (53-bit precision, as Windows starts a thread) given back;
 *   - the CFOP text made with the 16-byte header, the texts passed in
 *     counted and given back, constants (-1) untouched;
 *   - a failure other than a database error handed to the host's routine
 *     after the texts were given back and its floating-point state put
 *     back, which leaves by unwinding the library's frames (longjmp, as
 *     Delphi's except does).
 *     conventions.exe          (kovolink.dll beside it) */
#include <windows.h>

#include <math.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checked_call.h"
#include "kovolink.h"

static int failures;

#define CHECK(condition, ...)                   \
  do {                                          \
    if (!(condition)) {                         \
      failures++;                               \
      printf("FAILED: " __VA_ARGS__);           \
      printf("\n");                             \
    }                                           \
  } while (0)

static const uint32_t host_mxcsr = 0x1900 | 0x20; /* Delphi Win64's, inexact raised */
static const uint16_t host_x87 = 0x027F;          /* Windows x64: 53-bit precision */

/* Delphi Win64's AnsiString: 4 bytes of padding, code page, element size,
 * 32-bit count, 32-bit length, the characters and a zero byte. */
static char* make_text(const char* characters, int32_t count) {
  size_t length = strlen(characters);
  unsigned char* block = calloc(1, 16 + length + 1);
  uint16_t code_page = 1252, element_size = 1;
  int32_t len = (int32_t)length;
  memcpy(block + 4, &code_page, 2);
  memcpy(block + 6, &element_size, 2);
  memcpy(block + 8, &count, 4);
  memcpy(block + 12, &len, 4);
  memcpy(block + 16, characters, length);
  return (char*)block + 16;
}
static int32_t count_of(const char* text) { int32_t c; memcpy(&c, text - 8, 4); return c; }
static int32_t length_of(const char* text) { int32_t l; memcpy(&l, text - 4, 4); return l; }
static uint32_t u32_at(const char* text, int offset) { uint32_t v; memcpy(&v, text + offset, 4); return v; }
static uint16_t u16_at(const char* text, int offset) { uint16_t v; memcpy(&v, text + offset, 2); return v; }

/* Arguments in declared order, placed by position. */
typedef struct {
  kovo_call call;
  uint64_t stack[96];
  int next;
} arguments;
static void start(arguments* a) {
  memset(a, 0, sizeof *a);
  a->call.stack = a->stack;
  a->call.mxcsr_in = host_mxcsr;
  a->call.x87_in = host_x87;
}
static void put_word(arguments* a, uint64_t value) {
  if (a->next < 4) a->call.gp[a->next] = value; else a->stack[a->next - 4] = value;
  a->next++;
  a->call.stack_count = a->next > 4 ? (uint64_t)(a->next - 4) : 0;
}
/* A 32-bit Integer: the upper half of its slot is left as garbage. */
static void put_integer(arguments* a, int32_t value) {
  put_word(a, 0xDEADBEEF00000000ull | (uint32_t)value);
}
static void put_pointer(arguments* a, const void* value) { put_word(a, (uint64_t)(uintptr_t)value); }
static void put_double(arguments* a, double value) {
  if (a->next < 4) { a->call.xmm[a->next] = value; a->next++; return; }
  uint64_t bits;
  memcpy(&bits, &value, 8);
  put_word(a, bits);
}

static void check_machine_state(const kovo_call* call, const char* what) {
  CHECK(call->changed == 0, "%s: non-volatile registers changed (mask %#llx)", what,
        (unsigned long long)call->changed);
  CHECK(call->mxcsr_out == host_mxcsr, "%s: MXCSR %#x, not %#x", what, call->mxcsr_out, host_mxcsr);
  CHECK(call->x87_out == host_x87, "%s: x87 control word %#x, not %#x", what, call->x87_out, host_x87);
}

/* The host's own connection: statements recorded, every lookup empty. */
static char statements[16384];
static unsigned char host_open(void* context) { (void)context; return 1; }
static unsigned char host_execute(void* context, const char* sql, int32_t length) {
  (void)context;
  strncat(statements, sql, (size_t)length);
  strcat(statements, "\n");
  return 1;
}
static unsigned char host_query(void* context, const char* sql, int32_t length, void** result) {
  host_execute(context, sql, length);
  *result = statements;
  return 1;
}
static unsigned char host_read(void* context, void* result, const char* name, int32_t name_length,
                               kovo_host_value* value) {
  (void)context;
  (void)result;
  (void)name;
  (void)name_length;
  memset(value, 0, sizeof *value);
  value->kind = KOVO_HOST_NULL;
  return 1;
}
static void host_close(void* context, void* result) { (void)context; (void)result; }
static void host_message(void* context, const char** text, int32_t* length) {
  (void)context;
  *text = "";
  *length = 0;
}

/* The host's memory manager, as a Delphi host registers GetMem and FreeMem. */
static void* host_allocate(int32_t size) { return malloc((size_t)size); }
static void host_free(void* block) { free(block); }


/* A failure other than a database error: the host's routine checks what it
 * is given and the state it finds, then leaves by unwinding. */
static jmp_buf failure_exit;
static uint32_t failure_code;
static char failure_message[256];
static uint32_t failure_mxcsr;
static uint16_t failure_x87;
static void failure_hook(uint32_t code, const char* message, int32_t length) {
  failure_code = code;
  snprintf(failure_message, sizeof failure_message, "%.*s", (int)length, message);
  __asm__ volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(failure_mxcsr), "=m"(failure_x87));
  longjmp(failure_exit, 1);
}
static char* pis_code;
static char* cfop_code;
static void* item_text(const char* name) {
  if (strcmp(name, "sittribpis") == 0) return pis_code;
  if (strcmp(name, "cfop") == 0) return cfop_code;
  return NULL;
}
static double item_amount(const char* name) { return strcmp(name, "valortot") == 0 ? INFINITY : 0; }
#define ITEM_TYPE_INT int32_t
#define ITEM_TYPE_TEXT void*
#define ITEM_TYPE_AMOUNT double
#define ITEM_TYPE_DATE double
#define ITEM_PARAMETER(kind, name) , ITEM_TYPE_##kind
#define ITEM_VALUE_INT(name) 0
#define ITEM_VALUE_TEXT(name) item_text(#name)
#define ITEM_VALUE_AMOUNT(name) item_amount(#name)
#define ITEM_VALUE_DATE(name) 0.0
#define ITEM_VALUE(kind, name) , ITEM_VALUE_##kind(name)
typedef unsigned char (*itens_function)(void* KOVO_ITENSNOTAS_ARGS(ITEM_PARAMETER));

static void set_host_state(void) {
  __asm__ volatile("ldmxcsr %0\n\tfldcw %1" : : "m"(host_mxcsr), "m"(host_x87));
}
static void set_own_state(void) {
  const uint32_t mxcsr = 0x1F80;
  const uint16_t x87 = 0x037F;
  __asm__ volatile("ldmxcsr %0\n\tfldcw %1" : : "m"(mxcsr), "m"(x87));
}

static int reports;
static void report(const char* caption, const char* text) {
  (void)caption;
  printf("report: %s\n", text);
  reports++;
}

int main(void) {
  /* Every line out at once: a run that dies leaves what it checked. */
  setvbuf(stdout, NULL, _IONBF, 0);
  HMODULE dll = LoadLibraryA("kovolink.dll");
  if (!dll) {
    printf("cannot load kovolink.dll (%lu)\n", GetLastError());
    return 1;
  }
#define EXPORT(name) void* name = (void*)GetProcAddress(dll, #name); \
  if (!name) { printf("no export %s\n", #name); return 1; }
  EXPORT(kovo_retorna_cfop_vendas)
  EXPORT(kovo_incluir_itensnotas)
  EXPORT(kovo_incluir_contasnotas)
  EXPORT(kovo_conexao_host)
  EXPORT(kovo_fechar_conexao)
  EXPORT(kovo_liberar_texto)
  EXPORT(kovo_definir_relatorio_erro)
  EXPORT(kovo_definir_alocador)
  /* Ordinals as by name. */
  CHECK((void*)GetProcAddress(dll, (LPCSTR)2) == kovo_retorna_cfop_vendas, "ordinal 2");
  CHECK((void*)GetProcAddress(dll, (LPCSTR)4) == kovo_incluir_itensnotas, "ordinal 4");
  CHECK((void*)GetProcAddress(dll, (LPCSTR)15) == kovo_conexao_host, "ordinal 15");
  ((void (*)(void (*)(const char*, const char*)))kovo_definir_relatorio_erro)(report);
  CHECK(((unsigned char (*)(void* (*)(int32_t), void (*)(void*)))kovo_definir_alocador)(
            host_allocate, host_free) == 1,
        "allocator taken");

  /* The CFOP: nine arguments, five on the stack; no layout stated, so
   * Delphi Win64's 16-byte header. */
  {
    char* tipoempresa = make_text("S", -1);
    char* uforigem = make_text("SP", 3);
    char* ufdestino = make_text("SP", 1);
    char* sittrib = make_text("102", 5);
    char* sufixo1 = make_text("949", 1);
    char* held = make_text("XXXX", 2);
    char* variable = held;
    arguments a;
    start(&a);
    put_pointer(&a, tipoempresa);
    put_pointer(&a, (void*)0x1234);  /* ignored */
    put_pointer(&a, uforigem);
    put_pointer(&a, ufdestino);
    put_pointer(&a, sittrib);
    put_pointer(&a, NULL);
    put_pointer(&a, sufixo1);
    put_pointer(&a, NULL);
    put_pointer(&a, &variable);
    kovo_checked_call(kovo_retorna_cfop_vendas, &a.call);
    check_machine_state(&a.call, "kovo_retorna_cfop_vendas");
    CHECK(variable != held && length_of(variable) == 4 && memcmp(variable, "5949", 5) == 0,
          "cfop %.4s", variable);
    CHECK(u32_at(variable, -16) == 0, "cfop header padding %#x", u32_at(variable, -16));
    CHECK(u16_at(variable, -12) == 1252, "cfop code page %u", u16_at(variable, -12));
    CHECK(u16_at(variable, -10) == 1, "cfop element size %u", u16_at(variable, -10));
    CHECK(count_of(variable) == 1, "cfop count %d", count_of(variable));
    CHECK(count_of(held) == 1, "the replaced text lost one reference: %d", count_of(held));
    CHECK(count_of(tipoempresa) == -1 && count_of(uforigem) == 3 && count_of(ufdestino) == 1 &&
          count_of(sittrib) == 5 && count_of(sufixo1) == 1, "texts passed in given back");
    ((void (*)(const char*))kovo_liberar_texto)(variable);
  }

  /* The host's own connection, and an item: 56 arguments, 52 of them on
   * the stack, every text and integer of them found in the statements. */
  kovo_host_connection record = {sizeof(kovo_host_connection), NULL, host_open, host_execute,
                                 host_query, host_read, host_close, host_message};
  CHECK(sizeof(kovo_host_connection) == 64 && sizeof(kovo_host_value) == 40,
        "records at natural widths: %u and %u bytes", (unsigned)sizeof(kovo_host_connection),
        (unsigned)sizeof(kovo_host_value));
  void* conexao = ((void* (*)(const kovo_host_connection*))kovo_conexao_host)(&record);
  CHECK(conexao != NULL, "kovo_conexao_host");
  {
    char expected[64][32];
    int expected_count = 0;
    arguments a;
    start(&a);
    put_pointer(&a, conexao);
    int position = 1;
#define PUT_INT(name)                                               \
  put_integer(&a, 7000 + position);                                 \
  sprintf(expected[expected_count++], ",%d", 7000 + position);
#define PUT_TEXT(name)                                              \
  {                                                                 \
    char characters[16];                                            \
    sprintf(characters, "T%d", position);                           \
    put_pointer(&a, make_text(characters, -1));                     \
    sprintf(expected[expected_count++], "'%s'", characters);        \
  }
#define PUT_AMOUNT(name) put_double(&a, position + 0.25);
#define PUT_DATE(name) put_double(&a, 45000 + position);
#define PUT(kind, name) PUT_##kind(name) position++;
    KOVO_ITENSNOTAS_ARGS(PUT)
    statements[0] = '\0';
    kovo_checked_call(kovo_incluir_itensnotas, &a.call);
    check_machine_state(&a.call, "kovo_incluir_itensnotas");
    CHECK((a.call.result & 0xFF) == 1, "kovo_incluir_itensnotas: %#llx",
          (unsigned long long)a.call.result);
    /* The statement puts one value a line, each followed by its separator:
     * compare each with the line break taken out. */
    char flat[16384];
    size_t f = 0;
    for (const char* p = statements; *p && f + 1 < sizeof flat; ++p)
      if (*p != '\r' && *p != '\n') flat[f++] = *p;
    flat[f] = '\0';
    for (int i = 0; i < expected_count; ++i) {
      /* Integers follow a comma; the first one (idnota) opens the list. */
      const char* value = expected[i][0] == ',' && i == 0 ? expected[i] + 1 : expected[i];
      CHECK(strstr(flat, value) != NULL, "argument %s not in the statement", value);
    }
  }

  /* An instalment: the date in XMM3, the amount the fifth argument. */
  {
    arguments a;
    start(&a);
    put_pointer(&a, conexao);
    put_integer(&a, 321);
    put_integer(&a, 4);
    put_double(&a, 45358.75);
    put_double(&a, 1234.5);
    statements[0] = '\0';
    kovo_checked_call(kovo_incluir_contasnotas, &a.call);
    check_machine_state(&a.call, "kovo_incluir_contasnotas");
    CHECK((a.call.result & 0xFF) == 1, "kovo_incluir_contasnotas");
    CHECK(strstr(statements, "'03/07/2024'") != NULL, "the date in XMM3:\n%s", statements);
    CHECK(strstr(statements, "1234.5") != NULL, "the amount from the stack:\n%s", statements);
    CHECK(strstr(statements, "321") != NULL, "idnota:\n%s", statements);
  }
  /* The same instalment on a host whose every routine comes back with the
   * non-volatile registers changed: the library keeps its own. */
  {
    kovo_careless_target_open = (void*)host_open;
    kovo_careless_target_execute = (void*)host_execute;
    kovo_careless_target_query = (void*)host_query;
    kovo_careless_target_read = (void*)host_read;
    kovo_careless_target_close = (void*)host_close;
    kovo_careless_target_message = (void*)host_message;
    kovo_host_connection careless = {sizeof(kovo_host_connection), NULL, kovo_careless_open,
                                     kovo_careless_execute, kovo_careless_query,
                                     (unsigned char (*)(void*, void*, const char*, int32_t,
                                                        kovo_host_value*))kovo_careless_read,
                                     kovo_careless_close, kovo_careless_message};
    void* careless_conexao = ((void* (*)(const kovo_host_connection*))kovo_conexao_host)(&careless);
    CHECK(careless_conexao != NULL, "kovo_conexao_host, careless host");
    arguments a;
    start(&a);
    put_pointer(&a, careless_conexao);
    put_integer(&a, 321);
    put_integer(&a, 4);
    put_double(&a, 45358.75);
    put_double(&a, 1234.5);
    statements[0] = '\0';
    kovo_checked_call(kovo_incluir_contasnotas, &a.call);
    check_machine_state(&a.call, "kovo_incluir_contasnotas, careless host");
    CHECK((a.call.result & 0xFF) == 1, "kovo_incluir_contasnotas, careless host");
    CHECK(strstr(statements, "'03/07/2024'") != NULL && strstr(statements, "1234.5") != NULL &&
              strstr(statements, "321") != NULL,
          "careless host's statements:\n%s", statements);
    ((unsigned char (*)(void*))kovo_fechar_conexao)(careless_conexao);
  }
  CHECK(reports == 0, "no report");

  /* An item whose PIS base is infinite: the amount cannot be rounded. */
  {
    EXPORT(kovo_definir_excecao)
    ((void (*)(void (*)(uint32_t, const char*, int32_t)))kovo_definir_excecao)(failure_hook);
    pis_code = make_text("01", 1);
    cfop_code = make_text("5102", 4);
    itens_function itens = (itens_function)kovo_incluir_itensnotas;
    if (setjmp(failure_exit) == 0) {
      set_host_state();
      unsigned char result = itens(conexao KOVO_ITENSNOTAS_ARGS(ITEM_VALUE));
      set_own_state();
      CHECK(0, "the failing item returned %u", result);
    } else {
      set_own_state();
      CHECK(failure_code == 0xE04B4F56u, "failure code %#x", failure_code);
      CHECK(strcmp(failure_message, "'NAN' is not a valid floating point value") == 0 ||
                strcmp(failure_message, "'INF' is not a valid floating point value") == 0,
            "failure message %s", failure_message);
      CHECK(failure_mxcsr == host_mxcsr && failure_x87 == host_x87,
            "the host's routine found MXCSR %#x and x87 %#x", failure_mxcsr, failure_x87);
      CHECK(count_of(pis_code) == 1 && count_of(cfop_code) == 4,
            "texts given back before the failure: %d, %d", count_of(pis_code), count_of(cfop_code));
    }
  }
  ((unsigned char (*)(void*))kovo_fechar_conexao)(conexao);

  if (failures) {
    printf("%d check(s) failed\n", failures);
    return 1;
  }
  printf("win64 conventions: all checks passed\n");
  return 0;
}
