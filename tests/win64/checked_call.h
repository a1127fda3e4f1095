/* A call made as a Delphi Win64 host makes it, and what it left behind. */
#ifndef KOVO_CHECKED_CALL_H
#define KOVO_CHECKED_CALL_H

#include <stdint.h>

typedef struct kovo_call {
  uint64_t gp[4];         /*  0: RCX, RDX, R8, R9 */
  double xmm[4];          /* 32: XMM0-3 */
  uint64_t stack_count;   /* 64: at most 96 */
  const uint64_t* stack;  /* 72: the fifth argument first */
  uint64_t result;        /* 80: RAX after the call */
  uint64_t changed;       /* 88: bits 0-7 RBX RBP RDI RSI R12-R15, 8-17 XMM6-15 */
  uint32_t mxcsr_in;      /* 96: set before the call */
  uint16_t x87_in;        /* 100 */
  uint16_t unused;
  uint32_t mxcsr_out;     /* 104: as the callee left them */
  uint16_t x87_out;       /* 108 */
  uint16_t unused2;
} kovo_call;

void kovo_checked_call(void* function, kovo_call* call);

/* The host's routines wrapped so that each returns with every non-volatile
 * register changed: set the target, pass the wrapper. */
extern void* kovo_careless_target_open;
extern void* kovo_careless_target_execute;
extern void* kovo_careless_target_query;
extern void* kovo_careless_target_read;
extern void* kovo_careless_target_close;
extern void* kovo_careless_target_message;
unsigned char kovo_careless_open(void* context);
unsigned char kovo_careless_execute(void* context, const char* sql, int32_t length);
unsigned char kovo_careless_query(void* context, const char* sql, int32_t length, void** result);
unsigned char kovo_careless_read(void* context, void* result, const char* name, int32_t name_length,
                                 void* value);
void kovo_careless_close(void* context, void* result);
void kovo_careless_message(void* context, const char** text, int32_t* length);

#endif
