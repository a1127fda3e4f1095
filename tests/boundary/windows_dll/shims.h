/* The Windows and C runtime functions kovolink.dll imports, served to it:
 * each import is bound to a shim of the functions the DLL really calls, or
 * else to a stub that stops the process with the import's name. A shim
 * keeps the Windows contract and accepts no more than Windows accepts:
 * what Windows leaves undefined stops the process too. */
#ifndef KOVO_SHIMS_H
#define KOVO_SHIMS_H

#include <stdint.h>

#include "pe_image.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI __attribute__((stdcall))

typedef struct {
  const char* name;
  uint32_t address; /* a function, or data the import names */
} Shim;

#define SHIM(address) ((uint32_t)(uintptr_t)(address))

/* Each table ends with a null name. */
extern const Shim kKernel32Shims[];
extern const Shim kKernelObjectShims[]; /* KERNEL32.dll too */
extern const Shim kMsvcrtShims[];
extern const Shim kUser32Shims[];

/* Binds one import (a PeImportResolver). */
uint32_t shim_resolve(const char* dll, const char* name, uint16_t ordinal);

/* The image itself, for GetModuleHandle and GetProcAddress on it. */
void shim_set_own_image(const PeImage* image, const char* file_name);
const PeImage* shim_own_image(void);

/* Stops the process: a call the harness does not serve, or one that
 * Windows leaves undefined. */
__attribute__((noreturn, format(printf, 1, 2))) void shim_fail(const char* format, ...);

/* Libraries LoadLibraryA has open (sqlite3.dll). */
unsigned shim_open_libraries(void);

/* Message boxes shown: owner window, text, caption and type, in order. */
typedef struct {
  uint32_t owner;
  char* text;
  char* caption;
  uint32_t type;
} ShownMessageBox;
unsigned shim_message_box_count(void);
const ShownMessageBox* shim_message_box(unsigned index);
void shim_message_box_clear(void);
/* What GetActiveWindow returns (0: the thread has no active window). */
void shim_set_active_window(uint32_t window);

#ifdef __cplusplus
}
#endif

#endif /* KOVO_SHIMS_H */
