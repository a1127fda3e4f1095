/* Import binding: the shim tables, and for any other import a stub that
 * names it when called and stops the process. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>

#include "shims.h"

enum { kStubBytes = 10, kStubPageBytes = 4096 };

static const PeImage* own_image;
static char own_file_name[64];

void shim_set_own_image(const PeImage* image, const char* file_name) {
  own_image = image;
  snprintf(own_file_name, sizeof own_file_name, "%s", file_name);
}

const PeImage* shim_own_image(void) { return own_image; }

void shim_fail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fputs("windows_dll: ", stderr);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
  fflush(stderr);
  abort();
}

/* Reached from a stub with the import's name as the only argument; the
 * DLL's return address lies just above it. */
static void unserved_import_called(const char* name) {
  uint32_t return_address;
  memcpy(&return_address, &name + 1, 4);
  const uint32_t offset = own_image ? return_address - pe_base(own_image) : 0;
  shim_fail("%s called %s, which the harness does not serve (returning to %#x, %#x as linked)",
            own_file_name, name, return_address,
            own_image ? pe_preferred_base(own_image) + offset : 0);
}

/* push <name>; call unserved_import_called */
static uint32_t make_stub(const char* dll, const char* name, uint16_t ordinal) {
  static uint8_t* page;
  static size_t used = kStubPageBytes;
  if (used + kStubBytes > kStubPageBytes) {
    page = mmap(NULL, kStubPageBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) shim_fail("no memory for import stubs");
    used = 0;
  }
  char* label = malloc(strlen(dll) + 16 + (name ? strlen(name) : 0));
  if (!label) shim_fail("no memory for import stubs");
  if (name) {
    sprintf(label, "%s!%s", dll, name);
  } else {
    sprintf(label, "%s!#%u", dll, ordinal);
  }
  uint8_t* stub = page + used;
  const uint32_t label_word = (uint32_t)(uintptr_t)label;
  const uint32_t target = (uint32_t)(uintptr_t)&unserved_import_called;
  const uint32_t relative = target - ((uint32_t)(uintptr_t)stub + kStubBytes);
  stub[0] = 0x68; /* push imm32 */
  memcpy(stub + 1, &label_word, 4);
  stub[5] = 0xE8; /* call rel32 */
  memcpy(stub + 6, &relative, 4);
  used += kStubBytes;
  return (uint32_t)(uintptr_t)stub;
}

static const Shim* const kKernel32Tables[] = {kKernel32Shims, kKernelObjectShims, NULL};
static const Shim* const kMsvcrtTables[] = {kMsvcrtShims, NULL};
static const Shim* const kUser32Tables[] = {kUser32Shims, NULL};

static const Shim* const* tables_of(const char* dll) {
  if (strcasecmp(dll, "kernel32.dll") == 0) return kKernel32Tables;
  if (strcasecmp(dll, "msvcrt.dll") == 0) return kMsvcrtTables;
  if (strcasecmp(dll, "user32.dll") == 0) return kUser32Tables;
  return NULL;
}

uint32_t shim_resolve(const char* dll, const char* name, uint16_t ordinal) {
  const Shim* const* tables = tables_of(dll);
  for (; tables && *tables && name; ++tables) {
    for (const Shim* shim = *tables; shim->name; ++shim) {
      if (strcmp(shim->name, name) == 0) return shim->address;
    }
  }
  return make_stub(dll, name, ordinal);
}
