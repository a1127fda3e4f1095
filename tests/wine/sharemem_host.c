/* A 32-bit Windows host of the original library's kind: it loaded ShareMem
 * (here the stand-in borlndmm.dll) and registers no allocator. The CFOP
 * text kovolink.dll makes comes from ShareMem's heap, and the text the
 * host's variable held goes back to it; registering an allocator
 * afterwards is refused. Prints "sharemem host: all checks passed". */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int failures;

static void check(int condition, const char* what) {
  if (!condition) {
    ++failures;
    printf("FAILED: %s\n", what);
  }
}

/* A constant host text (count -1: never counted or freed). */
struct Constant {
  int32_t count, length;
  char characters[8];
};
static struct Constant S = {-1, 1, "S"}, SP = {-1, 2, "SP"}, SITTRIB = {-1, 3, "102"};

/* kovo_retorna_cfop_vendas in the register convention: EAX, EDX, ECX, then
 * six arguments pushed in declaration order, removed by the callee. */
struct CfopCall {
  const char* ufdestino;
  const char* sittrib;
  const char* naocontribuinte;
  const char* sufixo1;
  const char* sufixo2;
  char** cfop;
  void* function;
};

static void call_cfop(const struct CfopCall* call, const char* tipoempresa, const char* uforigem) {
  int eax, ecx, edx;
  __asm__ volatile(
      "pushl 0(%%esi)\n\tpushl 4(%%esi)\n\tpushl 8(%%esi)\n\t"
      "pushl 12(%%esi)\n\tpushl 16(%%esi)\n\tpushl 20(%%esi)\n\t"
      "call *24(%%esi)"
      : "=a"(eax), "=c"(ecx), "=d"(edx)
      : "a"(tipoempresa), "d"(0), "c"(uforigem), "S"(call)
      : "memory", "cc");
  (void)eax, (void)ecx, (void)edx;
}

/* An extra that takes its arguments in EAX and EDX; the result in AL. */
static int call_extra(void* function, uintptr_t eax_in, uintptr_t edx_in) {
  int eax, ecx, edx;
  __asm__ volatile("call *%[function]"
                   : "=a"(eax), "=c"(ecx), "=d"(edx)
                   : "a"(eax_in), "d"(edx_in), [function] "b"(function)
                   : "memory", "cc");
  (void)ecx, (void)edx;
  return eax & 0xFF;
}

static void* __stdcall never_allocate(int32_t size) {
  (void)size;
  return NULL;
}
static void __stdcall never_free(void* block) { (void)block; }

int main(void) {
  HMODULE sharemem = LoadLibraryA("borlndmm.dll");
  HMODULE kovolink = LoadLibraryA("kovolink.dll");
  if (!sharemem || !kovolink) {
    printf("FAILED: borlndmm.dll %p, kovolink.dll %p\n", (void*)sharemem, (void*)kovolink);
    return 1;
  }
  void* (*allocate)(int) = (void* (*)(int))GetProcAddress(sharemem, "stand_in_allocate");
  void (*counts)(int*, int*, void**, void**) =
      (void (*)(int*, int*, void**, void**))GetProcAddress(sharemem, "stand_in_counts");
  void* cfop_export = (void*)GetProcAddress(kovolink, "kovo_retorna_cfop_vendas");
  void* release_export = (void*)GetProcAddress(kovolink, "kovo_liberar_texto");
  void* allocator_export = (void*)GetProcAddress(kovolink, "kovo_definir_alocador");
  if (!allocate || !counts || !cfop_export || !release_export || !allocator_export) {
    printf("FAILED: an export is missing\n");
    return 1;
  }

  /* The variable holds a text of the host's, on ShareMem's heap. */
  char* old_block = allocate(8 + 5);
  const int32_t header[2] = {1, 4};
  memcpy(old_block, header, 8);
  memcpy(old_block + 8, "1234", 5);
  char* cfop = old_block + 8;

  struct CfopCall call = {SP.characters, SITTRIB.characters, NULL, NULL, NULL, &cfop, cfop_export};
  call_cfop(&call, S.characters, SP.characters);

  int got = 0, freed = 0;
  void *got_block = NULL, *freed_block = NULL;
  counts(&got, &freed, &got_block, &freed_block);
  check(cfop != NULL && cfop != old_block + 8, "a new CFOP text");
  check(cfop && strcmp(cfop, "5102") == 0, "the CFOP is 5102");
  check(cfop && *(int32_t*)(cfop - 8) == 1 && *(int32_t*)(cfop - 4) == 4, "its count and length");
  check(got == 2 && got_block == cfop - 8, "the new text came from ShareMem");
  check(freed == 1 && freed_block == old_block, "the old text went back to ShareMem");

  check(!call_extra(allocator_export, (uintptr_t)&never_allocate, (uintptr_t)&never_free),
        "an allocator registered after ShareMem served is refused");

  call_extra(release_export, (uintptr_t)cfop, 0);
  counts(&got, &freed, &got_block, &freed_block);
  check(freed == 2 && freed_block == cfop - 8, "kovo_liberar_texto gave the text back to ShareMem");

  if (failures) {
    printf("%d check(s) failed\n", failures);
    return 1;
  }
  printf("sharemem host: all checks passed\n");
  return 0;
}
