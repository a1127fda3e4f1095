/* The Windows thread environment block of this (single) thread, reached
 * through FS as 32-bit Windows code expects: the exception registration
 * list at FS:[0], the stack bounds, the block's own address at FS:[0x18],
 * the last-error value, the static TLS array and the TlsAlloc slots. The
 * segment comes from set_thread_area, which qemu-i386 provides; glibc keeps
 * GS for itself. */
#ifndef KOVO_THREAD_BLOCK_H
#define KOVO_THREAD_BLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kTibTlsSlots = 64 }; /* TLS_MINIMUM_AVAILABLE */

/* Builds the block and loads FS with it; aborts when the system refuses. */
void tib_install(void);

/* FS:[0], the head of the exception registration list; 0xFFFFFFFF ends it. */
uint32_t tib_exception_list(void);
void tib_set_exception_list(uint32_t registration);
uint32_t tib_stack_base(void);
uint32_t tib_stack_limit(void);

uint32_t tib_last_error(void);
void tib_set_last_error(uint32_t code);

/* The static TLS array at FS:[0x2C]: one block per image with a TLS
 * directory. */
uint32_t tib_add_static_tls(void* block);
void* tib_remove_static_tls(uint32_t index);

/* TlsAlloc's slots. */
uint32_t tib_tls_alloc(void); /* 0xFFFFFFFF when none is left */
int tib_tls_allocated(uint32_t index);
uint32_t* tib_tls_slot(uint32_t index);

#ifdef __cplusplus
}
#endif

#endif /* KOVO_THREAD_BLOCK_H */
