/* The argument structs as the C compiler lays them out, one line a field:
 * "kovo_notas numero 0 INT". layout.cs prints the C# declarations' layout
 * in the same form; the two must agree. */
#include <stddef.h>
#include <stdio.h>

#include "kovolink.h"

#define KIND_INT "INT"
#define KIND_TEXT "POINTER"
#define KIND_AMOUNT "DOUBLE"
#define KIND_DATE "DOUBLE"
#define PRINT(type) \
  printf("%s %s %zu %s\n", #type, name, offset, kind);

#define FIELD(type, k, field) \
  { const char* name = #field; size_t offset = offsetof(type, field); const char* kind = KIND_##k; PRINT(type) }
#define NOTAS(k, f) FIELD(kovo_notas, k, f)
#define ITENS(k, f) FIELD(kovo_itensnotas, k, f)
#define CONTAS(k, f) FIELD(kovo_contasnotas, k, f)
#define CUPOM(k, f) FIELD(kovo_cupom, k, f)
#define CFOP(k, f) FIELD(kovo_cfop, k, f)

int main(void) {
  KOVO_NOTAS_ARGS(NOTAS)
  KOVO_ITENSNOTAS_ARGS(ITENS)
  KOVO_CONTASNOTAS_ARGS(CONTAS)
  KOVO_CUPOM_ARGS(CUPOM)
  KOVO_CFOP_ARGS(CFOP)
  printf("kovo_notas size %zu\nkovo_itensnotas size %zu\nkovo_contasnotas size %zu\n", sizeof(kovo_notas),
         sizeof(kovo_itensnotas), sizeof(kovo_contasnotas));
  printf("kovo_cupom size %zu\nkovo_cfop size %zu\n", sizeof(kovo_cupom), sizeof(kovo_cfop));
  return 0;
}
