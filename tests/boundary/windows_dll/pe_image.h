/* A 32-bit Windows DLL mapped into this 32-bit Linux process, as the
 * Windows loader maps it: sections at their addresses relative to a base
 * that is not the preferred one, base relocations applied, every import
 * bound through a resolver, the static TLS block set up, the TLS callbacks
 * and the entry point run. Written from the PE/COFF format description. */
#ifndef KOVO_PE_IMAGE_H
#define KOVO_PE_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PeImage PeImage;

/* The address an import is bound to; `name` is NULL for an import by
 * ordinal. Never 0: a resolver binds what it cannot serve to a stub that
 * fails loudly when called. */
typedef uint32_t (*PeImportResolver)(const char* dll, const char* name, uint16_t ordinal);

/* Maps `path` and binds its imports. NULL on a malformed or unsupported
 * file, with the reason in `error`. */
PeImage* pe_map(const char* path, PeImportResolver resolve, char* error, size_t error_size);

uint32_t pe_base(const PeImage* image);
uint32_t pe_preferred_base(const PeImage* image);
/* Address of an export by name or by ordinal; 0 when there is none. */
uint32_t pe_export(const PeImage* image, const char* name);
uint32_t pe_export_by_ordinal(const PeImage* image, uint32_t ordinal);
/* Whether `address` lies inside the mapped image. */
int pe_contains(const PeImage* image, uint32_t address);

/* DLL_PROCESS_ATTACH: the image's TLS block for this thread, the TLS
 * callbacks in their order, then the entry point. Returns the entry
 * point's result (nonzero: loaded). */
int pe_attach(PeImage* image);
/* DLL_PROCESS_DETACH: the TLS callbacks, then the entry point, with
 * `reserved` nonzero when the process is ending (FreeLibrary passes 0).
 * Returns the entry point's result. */
int pe_detach(PeImage* image, int process_ending);
/* Unmaps the image; no code of it runs. */
void pe_unmap(PeImage* image);

#ifdef __cplusplus
}
#endif

#endif /* KOVO_PE_IMAGE_H */
