/* KERNEL32.dll's kernel objects as kovolink.dll's threading runtime makes
 * them when it first meets the calling thread: an event, semaphores and a
 * real handle of the thread. There is one thread here, so nothing waits on
 * them or signals them: those calls are left to the loud stubs. */
#include "shims.h"

enum {
  kThreadPriorityNormal = 0,
  kDuplicateSameAccess = 2,
  kMaximumObjects = 64,
  kFirstHandle = 0x100, /* handles are multiples of 4, as Windows makes them */
};

typedef enum { kFree = 0, kEvent, kSemaphore, kThread } Kind;

static Kind objects[kMaximumObjects];

static uint32_t create(Kind kind) {
  for (unsigned i = 0; i < kMaximumObjects; ++i) {
    if (objects[i] == kFree) {
      objects[i] = kind;
      return kFirstHandle + 4 * i;
    }
  }
  shim_fail("more kernel objects than a test makes");
}

static Kind kind_of(uint32_t handle) {
  const uint32_t index = (handle - kFirstHandle) / 4;
  if (handle < kFirstHandle || handle % 4 || index >= kMaximumObjects) return kFree;
  return objects[index];
}

static uint32_t WINAPI CreateEventA(void* security, uint32_t manual_reset, uint32_t initial,
                                    const char* name) {
  (void)manual_reset;
  (void)initial;
  if (security || name) shim_fail("CreateEventA with security attributes or a name");
  return create(kEvent);
}

static uint32_t WINAPI CreateSemaphoreA(void* security, int32_t initial, int32_t maximum,
                                        const char* name) {
  if (security || name) shim_fail("CreateSemaphoreA with security attributes or a name");
  if (maximum <= 0 || initial < 0 || initial > maximum) shim_fail("CreateSemaphoreA: bad counts");
  return create(kSemaphore);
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
  *target = create(kThread);
  return 1;
}

static int32_t WINAPI GetThreadPriority(uint32_t handle) {
  if (handle != 0xFFFFFFFEu && kind_of(handle) != kThread) {
    shim_fail("GetThreadPriority(%#x): not a thread handle", handle);
  }
  return kThreadPriorityNormal;
}

const Shim kKernelObjectShims[] = {
    {"CreateEventA", SHIM(CreateEventA)},
    {"CreateSemaphoreA", SHIM(CreateSemaphoreA)},
    {"DuplicateHandle", SHIM(DuplicateHandle)},
    {"GetThreadPriority", SHIM(GetThreadPriority)},
    {NULL, 0},
};
