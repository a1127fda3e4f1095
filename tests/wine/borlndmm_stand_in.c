/* The heap behind the stand-in borlndmm.dll, which records each block it
 * gives and takes back, for the test host to ask. */
#include <stdlib.h>

static int gets, frees;
static void* last_got;
static void* last_freed;

void* stand_in_get(int size) {
  ++gets;
  last_got = malloc((size_t)size);
  return last_got;
}

int stand_in_free(void* block) {
  ++frees;
  last_freed = block;
  free(block);
  return 0;
}

__declspec(dllexport) void* stand_in_allocate(int size) { return stand_in_get(size); }

__declspec(dllexport) void stand_in_counts(int* got, int* freed, void** got_block, void** freed_block) {
  *got = gets;
  *freed = frees;
  *got_block = last_got;
  *freed_block = last_freed;
}
