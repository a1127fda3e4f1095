#include "exceptions.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "thread_block.h"

static const uint32_t kEndOfList = 0xFFFFFFFFu;
static const uint32_t kStatusNoncontinuable = 0xC0000025u;
static const uint32_t kStatusInvalidDisposition = 0xC0000026u;

enum {
  kVectoredContinueExecution = -1,
  kVectoredContinueSearch = 0,
  kMaximumVectored = 8,
  kContextBytes = 716, /* the i386 CONTEXT */
  kContextEbp = 180,
  kContextEip = 184,
  kContextEsp = 196,
  kContextFlagsControl = 0x10001,
};

typedef int32_t __attribute__((stdcall)) (*VectoredHandler)(void* pointers[2]);

static uint32_t vectored[kMaximumVectored];
static unsigned vectored_count;

static void die(const char* what, uint32_t code) {
  fprintf(stderr, "windows_dll: %s (exception code %#x)\n", what, code);
  fflush(stderr);
  abort();
}

uint32_t __attribute__((stdcall)) exc_add_vectored(uint32_t first, uint32_t handler) {
  if (!handler || vectored_count == kMaximumVectored) return 0;
  if (first) {
    memmove(vectored + 1, vectored, vectored_count * sizeof vectored[0]);
    vectored[0] = handler;
  } else {
    vectored[vectored_count] = handler;
  }
  ++vectored_count;
  return handler; /* the handle names the handler */
}

uint32_t __attribute__((stdcall)) exc_remove_vectored(uint32_t handle) {
  for (unsigned i = 0; i < vectored_count; ++i) {
    if (vectored[i] == handle) {
      memmove(vectored + i, vectored + i + 1, (vectored_count - i - 1) * sizeof vectored[0]);
      --vectored_count;
      return 1;
    }
  }
  return 0;
}

unsigned exc_vectored_count(void) { return vectored_count; }

/* A registration Windows accepts: on the stack, 4-byte aligned. */
static int valid_registration(uint32_t address) {
  return address % 4 == 0 && address >= tib_stack_limit() && address + 8 <= tib_stack_base();
}

static void dispatch(ExceptionRecord* record, uint8_t* context) {
  void* pointers[2] = {record, context};
  for (unsigned i = 0; i < vectored_count; ++i) {
    const int32_t verdict = ((VectoredHandler)(uintptr_t)vectored[i])(pointers);
    if (verdict == kVectoredContinueExecution) {
      if (record->flags & kExceptionNoncontinuable) {
        die("a vectored handler continued a noncontinuable exception", kStatusNoncontinuable);
      }
      return;
    }
    if (verdict != kVectoredContinueSearch) die("vectored handler's verdict unknown", record->code);
  }
  for (uint32_t address = tib_exception_list(); address != kEndOfList;) {
    if (!valid_registration(address)) die("exception registration off the stack", record->code);
    ExceptionRegistration* frame = (ExceptionRegistration*)(uintptr_t)address;
    const uint32_t disposition = frame->handler(record, frame, context, NULL);
    if (disposition == kExceptionContinueExecution) {
      if (record->flags & kExceptionNoncontinuable) {
        die("a handler continued a noncontinuable exception", kStatusNoncontinuable);
      }
      return;
    }
    if (disposition != kExceptionContinueSearch) die("invalid disposition", kStatusInvalidDisposition);
    address = (uint32_t)(uintptr_t)frame->next;
  }
  die("unhandled exception", record->code);
}

void __attribute__((stdcall)) exc_raise(uint32_t code, uint32_t flags, uint32_t count,
                                        const uint32_t* arguments) {
  if (count > kExceptionMaximumParameters) die("RaiseException: too many arguments", code);
  if (count && !arguments) die("RaiseException: arguments missing", code);
  ExceptionRecord record;
  memset(&record, 0, sizeof record);
  record.code = code;
  record.flags = flags & kExceptionNoncontinuable;
  record.address = (uint32_t)(uintptr_t)__builtin_return_address(0);
  record.parameter_count = count;
  if (count) memcpy(record.parameters, arguments, count * sizeof arguments[0]);

  uint8_t context[kContextBytes];
  memset(context, 0, sizeof context);
  const uint32_t control = kContextFlagsControl;
  const uint32_t frame = (uint32_t)(uintptr_t)__builtin_frame_address(0);
  memcpy(context, &control, 4);
  memcpy(context + kContextEip, &record.address, 4);
  memcpy(context + kContextEbp, &frame, 4);
  memcpy(context + kContextEsp, &frame, 4);
  dispatch(&record, context);
}

void exc_push(ExceptionRegistration* frame) {
  if (!valid_registration((uint32_t)(uintptr_t)frame)) die("registration off the stack", 0);
  frame->next = (ExceptionRegistration*)(uintptr_t)tib_exception_list();
  tib_set_exception_list((uint32_t)(uintptr_t)frame);
}

void exc_pop(ExceptionRegistration* frame) {
  if (tib_exception_list() != (uint32_t)(uintptr_t)frame) die("registration not innermost", 0);
  tib_set_exception_list((uint32_t)(uintptr_t)frame->next);
}

void exc_unwind_to(ExceptionRegistration* target, ExceptionRecord* record) {
  record->flags |= kExceptionUnwinding;
  for (uint32_t address = tib_exception_list(); address != (uint32_t)(uintptr_t)target;) {
    if (address == kEndOfList || !valid_registration(address)) {
      die("unwind target not on the registration list", record->code);
    }
    ExceptionRegistration* frame = (ExceptionRegistration*)(uintptr_t)address;
    frame->handler(record, frame, NULL, NULL);
    address = (uint32_t)(uintptr_t)frame->next;
    tib_set_exception_list(address);
  }
  record->flags &= ~(uint32_t)kExceptionUnwinding;
}
