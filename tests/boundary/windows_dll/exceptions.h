/* Structured exceptions as 32-bit Windows dispatches them: RaiseException
 * builds the record and the context, offers them to the vectored handlers
 * (AddVectoredExceptionHandler) and then to the frame handlers on the FS:[0]
 * registration list, innermost first. A handler that takes the exception
 * unwinds to its own frame (exc_unwind_to) and resumes there itself. An
 * exception nobody takes ends the process, as an unhandled one would. */
#ifndef KOVO_EXCEPTIONS_H
#define KOVO_EXCEPTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kExceptionNoncontinuable = 0x1,
  kExceptionUnwinding = 0x2,
  kExceptionMaximumParameters = 15,
  kExceptionContinueExecution = 0, /* frame handlers' dispositions */
  kExceptionContinueSearch = 1,
};

typedef struct ExceptionRecord {
  uint32_t code;
  uint32_t flags;
  struct ExceptionRecord* nested;
  uint32_t address;
  uint32_t parameter_count;
  uint32_t parameters[kExceptionMaximumParameters];
} ExceptionRecord;

/* An exception registration on the stack: the next one and the handler. */
typedef struct ExceptionRegistration ExceptionRegistration;
typedef uint32_t (*FrameHandler)(ExceptionRecord* record, ExceptionRegistration* frame,
                                 void* context, void* dispatcher);
struct ExceptionRegistration {
  ExceptionRegistration* next;
  FrameHandler handler;
};

void __attribute__((stdcall)) exc_raise(uint32_t code, uint32_t flags, uint32_t count,
                                        const uint32_t* arguments);
uint32_t __attribute__((stdcall)) exc_add_vectored(uint32_t first, uint32_t handler);
uint32_t __attribute__((stdcall)) exc_remove_vectored(uint32_t handle);
/* Vectored handlers still registered. */
unsigned exc_vectored_count(void);

/* Links `frame` (which must lie on this thread's stack) at FS:[0]. */
void exc_push(ExceptionRegistration* frame);
/* Unlinks `frame`, which must be the innermost. */
void exc_pop(ExceptionRegistration* frame);
/* Calls every handler inside `target` with the unwinding flag and unlinks
 * them, leaving `target` innermost; the caller then resumes in its frame. */
void exc_unwind_to(ExceptionRegistration* target, ExceptionRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* KOVO_EXCEPTIONS_H */
