/* KERNEL32.dll's kernel objects as kovolink.dll's threading runtime uses
 * them: events, semaphores and a real handle of the calling thread. There
 * is one thread here, so a wait that could only end by another thread's
 * action is a deadlock and stops the process. */
#include <string.h>

#include "shims.h"
#include "thread_block.h"

enum {
  kErrorInvalidHandle = 6,
  kWaitObject0 = 0,
  kWaitTimeout = 0x102,
  kThreadPriorityNormal = 0,
  kDuplicateSameAccess = 2,
  kMaximumObjects = 64,
  kFirstHandle = 0x100, /* handles are multiples of 4, as Windows makes them */
};

typedef enum { kFree = 0, kEvent, kSemaphore, kThread } Kind;

typedef struct {
  Kind kind;
  int manual_reset; /* events */
  int32_t count;    /* events: signaled or not; semaphores: the count */
  int32_t maximum;  /* semaphores */
} Object;

static Object objects[kMaximumObjects];

static uint32_t handle_of(unsigned index) { return kFirstHandle + 4 * index; }

static Object* object_of(uint32_t handle) {
  if (handle < kFirstHandle || handle % 4) return NULL;
  const uint32_t index = (handle - kFirstHandle) / 4;
  return index < kMaximumObjects && objects[index].kind != kFree ? &objects[index] : NULL;
}

static Object* existing(uint32_t handle, Kind kind, const char* call) {
  Object* object = object_of(handle);
  if (!object || object->kind != kind) shim_fail("%s(%#x): not a handle of that kind", call, handle);
  return object;
}

static uint32_t create(Object object) {
  for (unsigned i = 0; i < kMaximumObjects; ++i) {
    if (objects[i].kind == kFree) {
      objects[i] = object;
      return handle_of(i);
    }
  }
  shim_fail("more kernel objects than a test makes");
}

static uint32_t WINAPI CreateEventA(void* security, uint32_t manual_reset, uint32_t initial,
                                    const char* name) {
  if (security || name) shim_fail("CreateEventA with security attributes or a name");
  return create((Object){kEvent, manual_reset != 0, initial != 0, 1});
}

static uint32_t WINAPI SetEvent(uint32_t handle) {
  existing(handle, kEvent, "SetEvent")->count = 1;
  return 1;
}

static uint32_t WINAPI ResetEvent(uint32_t handle) {
  existing(handle, kEvent, "ResetEvent")->count = 0;
  return 1;
}

static uint32_t WINAPI CreateSemaphoreA(void* security, int32_t initial, int32_t maximum,
                                        const char* name) {
  if (security || name) shim_fail("CreateSemaphoreA with security attributes or a name");
  if (maximum <= 0 || initial < 0 || initial > maximum) shim_fail("CreateSemaphoreA: bad counts");
  return create((Object){kSemaphore, 0, initial, maximum});
}

static uint32_t WINAPI ReleaseSemaphore(uint32_t handle, int32_t release, int32_t* previous) {
  Object* semaphore = existing(handle, kSemaphore, "ReleaseSemaphore");
  if (release <= 0 || release > semaphore->maximum - semaphore->count) {
    shim_fail("ReleaseSemaphore past the maximum");
  }
  if (previous) *previous = semaphore->count;
  semaphore->count += release;
  return 1;
}

static uint32_t WINAPI WaitForSingleObject(uint32_t handle, uint32_t milliseconds) {
  Object* object = object_of(handle);
  if (!object || object->kind == kThread) shim_fail("WaitForSingleObject(%#x)", handle);
  if (object->count > 0) {
    if (object->kind == kSemaphore || !object->manual_reset) --object->count;
    return kWaitObject0;
  }
  if (milliseconds == 0) return kWaitTimeout;
  shim_fail("WaitForSingleObject(%#x) on an object only another thread could signal", handle);
}

/* The pseudo-handle of the current thread made real. */
static uint32_t WINAPI DuplicateHandle(uint32_t source_process, uint32_t source,
                                       uint32_t target_process, uint32_t* target,
                                       uint32_t access, uint32_t inherit, uint32_t options) {
  (void)access;
  (void)inherit;
  if (source_process != 0xFFFFFFFFu || target_process != 0xFFFFFFFFu || source != 0xFFFFFFFEu ||
      options != kDuplicateSameAccess || !target) {
    shim_fail("DuplicateHandle of anything but the current thread's pseudo-handle");
  }
  *target = create((Object){kThread, 0, 0, 0});
  return 1;
}

static int32_t WINAPI GetThreadPriority(uint32_t handle) {
  if (handle != 0xFFFFFFFEu) existing(handle, kThread, "GetThreadPriority");
  return kThreadPriorityNormal;
}

static uint32_t WINAPI GetHandleInformation(uint32_t handle, uint32_t* flags) {
  if (!object_of(handle)) {
    tib_set_last_error(kErrorInvalidHandle);
    return 0;
  }
  *flags = 0;
  return 1;
}

static uint32_t WINAPI CloseHandle(uint32_t handle) {
  Object* object = object_of(handle);
  if (!object) shim_fail("CloseHandle(%#x): not an open handle", handle);
  memset(object, 0, sizeof *object);
  return 1;
}

unsigned shim_open_kernel_objects(void) {
  unsigned open = 0;
  for (unsigned i = 0; i < kMaximumObjects; ++i) open += objects[i].kind != kFree;
  return open;
}

const Shim kKernelObjectShims[] = {
    {"CloseHandle", SHIM(CloseHandle)},
    {"CreateEventA", SHIM(CreateEventA)},
    {"CreateSemaphoreA", SHIM(CreateSemaphoreA)},
    {"DuplicateHandle", SHIM(DuplicateHandle)},
    {"GetHandleInformation", SHIM(GetHandleInformation)},
    {"GetThreadPriority", SHIM(GetThreadPriority)},
    {"ReleaseSemaphore", SHIM(ReleaseSemaphore)},
    {"ResetEvent", SHIM(ResetEvent)},
    {"SetEvent", SHIM(SetEvent)},
    {"WaitForSingleObject", SHIM(WaitForSingleObject)},
    {NULL, 0},
};
