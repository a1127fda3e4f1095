#define _GNU_SOURCE /* pthread_getattr_np */
#include "thread_block.h"

#include <asm/ldt.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Offsets of the fields of the 32-bit thread environment block. */
enum {
  kExceptionList = 0x00,
  kStackBase = 0x04,
  kStackLimit = 0x08,
  kSelf = 0x18,
  kProcessId = 0x20,
  kThreadId = 0x24,
  kStaticTls = 0x2C,
  kLastError = 0x34,
  kTlsSlots = 0xE10,
  kBlockBytes = 0x1000,
  kStaticTlsEntries = 16,
};

static uint8_t* block;
static uint32_t static_tls[kStaticTlsEntries];
static unsigned char static_tls_used[kStaticTlsEntries];
static unsigned char slot_used[kTibTlsSlots];

static uint32_t field(unsigned offset) {
  uint32_t value;
  memcpy(&value, block + offset, 4);
  return value;
}

static void set_field(unsigned offset, uint32_t value) { memcpy(block + offset, &value, 4); }

static void die(const char* what) {
  fprintf(stderr, "windows_dll: %s\n", what);
  abort();
}

void tib_install(void) {
  if (block) return;
  block = aligned_alloc(kBlockBytes, kBlockBytes);
  if (!block) die("no memory for the thread block");
  memset(block, 0, kBlockBytes);

  pthread_attr_t attributes;
  void* stack_low = NULL;
  size_t stack_bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) ||
      pthread_attr_getstack(&attributes, &stack_low, &stack_bytes)) {
    die("cannot find this thread's stack");
  }
  pthread_attr_destroy(&attributes);

  set_field(kExceptionList, 0xFFFFFFFFu);
  set_field(kStackBase, (uint32_t)(uintptr_t)stack_low + (uint32_t)stack_bytes);
  set_field(kStackLimit, (uint32_t)(uintptr_t)stack_low);
  set_field(kSelf, (uint32_t)(uintptr_t)block);
  set_field(kProcessId, (uint32_t)getpid());
  set_field(kThreadId, (uint32_t)syscall(SYS_gettid));
  set_field(kStaticTls, (uint32_t)(uintptr_t)static_tls);

  struct user_desc segment;
  memset(&segment, 0, sizeof segment);
  segment.entry_number = (unsigned)-1;
  segment.base_addr = (unsigned)(uintptr_t)block;
  segment.limit = kBlockBytes - 1;
  segment.seg_32bit = 1;
  segment.useable = 1;
  if (syscall(SYS_set_thread_area, &segment)) die("set_thread_area failed");
  const uint16_t selector = (uint16_t)(segment.entry_number << 3 | 3);
  __asm__ volatile("movw %0, %%fs" : : "r"(selector));

  /* The segment must show the block, or nothing that reads FS can work. */
  uint32_t self;
  __asm__ volatile("movl %%fs:0x18, %0" : "=r"(self));
  if (self != (uint32_t)(uintptr_t)block) die("FS does not show the thread block");
}

uint32_t tib_exception_list(void) { return field(kExceptionList); }
void tib_set_exception_list(uint32_t registration) { set_field(kExceptionList, registration); }
uint32_t tib_stack_base(void) { return field(kStackBase); }
uint32_t tib_stack_limit(void) { return field(kStackLimit); }

uint32_t tib_last_error(void) { return field(kLastError); }
void tib_set_last_error(uint32_t code) { set_field(kLastError, code); }

uint32_t tib_add_static_tls(void* data) {
  for (uint32_t i = 0; i < kStaticTlsEntries; ++i) {
    if (!static_tls_used[i]) {
      static_tls_used[i] = 1;
      static_tls[i] = (uint32_t)(uintptr_t)data;
      return i;
    }
  }
  die("static TLS array full");
  return 0;
}

void* tib_remove_static_tls(uint32_t index) {
  if (index >= kStaticTlsEntries || !static_tls_used[index]) die("no such static TLS entry");
  static_tls_used[index] = 0;
  void* data = (void*)(uintptr_t)static_tls[index];
  static_tls[index] = 0;
  return data;
}

uint32_t tib_tls_alloc(void) {
  for (uint32_t i = 0; i < kTibTlsSlots; ++i) {
    if (!slot_used[i]) {
      slot_used[i] = 1;
      set_field(kTlsSlots + 4 * i, 0);
      return i;
    }
  }
  return 0xFFFFFFFFu;
}

int tib_tls_allocated(uint32_t index) { return index < kTibTlsSlots && slot_used[index]; }

uint32_t* tib_tls_slot(uint32_t index) { return (uint32_t*)(void*)(block + kTlsSlots + 4 * index); }
