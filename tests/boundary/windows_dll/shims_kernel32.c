/* KERNEL32.dll as kovolink.dll uses it: last error, thread identity,
 * critical sections, TlsAlloc slots, modules (sqlite3.dll is Debian's i386
 * libsqlite3.so.0, cdecl on both sides), system messages and exceptions. */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "exceptions.h"
#include "shims.h"
#include "thread_block.h"

enum {
  kErrorSuccess = 0,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorMessageNotFound = 317,
  kFormatAllocateBuffer = 0x100,
  kFormatIgnoreInserts = 0x200,
  kFormatFromSystem = 0x1000,
  kProcessModule = 0x00400000, /* where an executable sits */
  kMaximumLibraries = 4,
  kMaximumLocalBlocks = 8,
};

/* ---- errors and identity ---- */

static uint32_t WINAPI GetLastError(void) { return tib_last_error(); }
static void WINAPI SetLastError(uint32_t code) { tib_set_last_error(code); }
static uint32_t WINAPI GetCurrentThreadId(void) {
  uint32_t id;
  __asm__ volatile("movl %%fs:0x24, %0" : "=r"(id));
  return id;
}
static uint32_t WINAPI GetCurrentProcess(void) { return 0xFFFFFFFFu; } /* pseudo-handles */
static uint32_t WINAPI GetCurrentThread(void) { return 0xFFFFFFFEu; }

/* ---- critical sections: one thread here, so a section another thread
 * would wait for is a deadlock, and releasing one not held is undefined ---- */

typedef struct {
  uint32_t debug_info;
  int32_t lock_count;
  int32_t recursion_count;
  uint32_t owning_thread;
  uint32_t lock_semaphore;
  uint32_t spin_count;
} CriticalSection;

static void WINAPI InitializeCriticalSection(CriticalSection* section) {
  memset(section, 0, sizeof *section);
  section->lock_count = -1;
}

static void WINAPI EnterCriticalSection(CriticalSection* section) {
  const uint32_t self = GetCurrentThreadId();
  if (section->owning_thread && section->owning_thread != self) {
    shim_fail("EnterCriticalSection: held by thread %u: deadlock", section->owning_thread);
  }
  section->owning_thread = self;
  ++section->recursion_count;
  ++section->lock_count;
}

static void WINAPI LeaveCriticalSection(CriticalSection* section) {
  if (section->owning_thread != GetCurrentThreadId() || section->recursion_count <= 0) {
    shim_fail("LeaveCriticalSection of a section this thread does not hold");
  }
  --section->lock_count;
  if (--section->recursion_count == 0) section->owning_thread = 0;
}

static void WINAPI DeleteCriticalSection(CriticalSection* section) {
  if (section->recursion_count) shim_fail("DeleteCriticalSection of a held section");
  memset(section, 0, sizeof *section);
}

/* ---- TlsAlloc slots ---- */

static uint32_t WINAPI TlsAlloc(void) { return tib_tls_alloc(); }

static uint32_t WINAPI TlsGetValue(uint32_t index) {
  if (!tib_tls_allocated(index)) shim_fail("TlsGetValue(%u): slot not allocated", index);
  tib_set_last_error(kErrorSuccess);
  return *tib_tls_slot(index);
}

static uint32_t WINAPI TlsSetValue(uint32_t index, uint32_t value) {
  if (!tib_tls_allocated(index)) shim_fail("TlsSetValue(%u): slot not allocated", index);
  *tib_tls_slot(index) = value;
  return 1;
}

/* ---- modules ---- */

typedef struct {
  const char* windows_name;
  const char* linux_name;
  void* handle;
  unsigned references;
} Library;

static Library libraries[] = {
    {"sqlite3.dll", "libsqlite3.so.0", NULL, 0},
};

unsigned shim_open_libraries(void) {
  unsigned open = 0;
  for (size_t i = 0; i < sizeof libraries / sizeof libraries[0]; ++i) open += libraries[i].references > 0;
  return open;
}

static Library* library_named(const char* name) {
  for (size_t i = 0; i < sizeof libraries / sizeof libraries[0]; ++i) {
    if (strcasecmp(name, libraries[i].windows_name) == 0) return &libraries[i];
  }
  return NULL;
}

static Library* library_with_handle(uint32_t handle) {
  for (size_t i = 0; i < sizeof libraries / sizeof libraries[0]; ++i) {
    if (libraries[i].references && (uint32_t)(uintptr_t)libraries[i].handle == handle) {
      return &libraries[i];
    }
  }
  return NULL;
}

static int is_own_name(const char* name) {
  const PeImage* image = shim_own_image();
  return image && strcasecmp(name, "kovolink.dll") == 0;
}

static uint32_t WINAPI LoadLibraryA(const char* name) {
  if (!name) shim_fail("LoadLibraryA(NULL)");
  if (is_own_name(name)) return pe_base(shim_own_image());
  Library* library = library_named(name);
  if (!library) {
    tib_set_last_error(kErrorModNotFound);
    return 0;
  }
  if (!library->references) {
    library->handle = dlopen(library->linux_name, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) shim_fail("%s for %s: %s", library->linux_name, name, dlerror());
  }
  ++library->references;
  return (uint32_t)(uintptr_t)library->handle;
}

static uint32_t WINAPI FreeLibrary(uint32_t module) {
  if (shim_own_image() && module == pe_base(shim_own_image())) return 1;
  Library* library = library_with_handle(module);
  if (!library) shim_fail("FreeLibrary(%#x): not a loaded module", module);
  if (--library->references == 0) {
    dlclose(library->handle);
    library->handle = NULL;
  }
  return 1;
}

static uint32_t WINAPI GetModuleHandleA(const char* name) {
  if (!name) return kProcessModule;
  if (is_own_name(name)) return pe_base(shim_own_image());
  const Library* library = library_named(name);
  if (library && library->references) return (uint32_t)(uintptr_t)library->handle;
  tib_set_last_error(kErrorModNotFound);
  return 0;
}

static uint32_t WINAPI GetProcAddress(uint32_t module, const char* name) {
  if ((uintptr_t)name <= 0xFFFF) shim_fail("GetProcAddress by ordinal %u", (unsigned)(uintptr_t)name);
  uint32_t found = 0;
  if (shim_own_image() && module == pe_base(shim_own_image())) {
    found = pe_export(shim_own_image(), name);
  } else {
    const Library* library = library_with_handle(module);
    if (!library) shim_fail("GetProcAddress(%#x, %s): not a loaded module", module, name);
    found = (uint32_t)(uintptr_t)dlsym(library->handle, name);
  }
  if (!found) tib_set_last_error(kErrorProcNotFound);
  return found;
}

/* ---- system messages, in a LocalAlloc block ---- */

static void* local_blocks[kMaximumLocalBlocks];

static uint32_t WINAPI FormatMessageA(uint32_t flags, const void* source, uint32_t id,
                                      uint32_t language, char** buffer, uint32_t size,
                                      void* arguments) {
  (void)source;
  (void)size;
  (void)arguments;
  const uint32_t supported = kFormatAllocateBuffer | kFormatIgnoreInserts | kFormatFromSystem;
  if (flags != supported || language != 0) shim_fail("FormatMessageA: flags %#x", flags);
  const char* text = NULL;
  if (id == kErrorModNotFound) text = "The specified module could not be found.\r\n";
  if (id == kErrorProcNotFound) text = "The specified procedure could not be found.\r\n";
  if (!text) {
    tib_set_last_error(kErrorMessageNotFound);
    return 0;
  }
  for (size_t i = 0; i < kMaximumLocalBlocks; ++i) {
    if (!local_blocks[i]) {
      local_blocks[i] = strdup(text);
      if (!local_blocks[i]) shim_fail("FormatMessageA: no memory");
      *buffer = local_blocks[i];
      return (uint32_t)strlen(text);
    }
  }
  shim_fail("FormatMessageA: too many buffers not given back");
}

static void* WINAPI LocalFree(void* block) {
  if (!block) return NULL;
  for (size_t i = 0; i < kMaximumLocalBlocks; ++i) {
    if (local_blocks[i] == block) {
      free(block);
      local_blocks[i] = NULL;
      return NULL;
    }
  }
  shim_fail("LocalFree of a block LocalAlloc never gave");
}

const Shim kKernel32Shims[] = {
    {"AddVectoredExceptionHandler", SHIM(exc_add_vectored)},
    {"DeleteCriticalSection", SHIM(DeleteCriticalSection)},
    {"EnterCriticalSection", SHIM(EnterCriticalSection)},
    {"FormatMessageA", SHIM(FormatMessageA)},
    {"FreeLibrary", SHIM(FreeLibrary)},
    {"GetCurrentProcess", SHIM(GetCurrentProcess)},
    {"GetCurrentThread", SHIM(GetCurrentThread)},
    {"GetCurrentThreadId", SHIM(GetCurrentThreadId)},
    {"GetLastError", SHIM(GetLastError)},
    {"GetModuleHandleA", SHIM(GetModuleHandleA)},
    {"GetProcAddress", SHIM(GetProcAddress)},
    {"InitializeCriticalSection", SHIM(InitializeCriticalSection)},
    {"LeaveCriticalSection", SHIM(LeaveCriticalSection)},
    {"LoadLibraryA", SHIM(LoadLibraryA)},
    {"LocalFree", SHIM(LocalFree)},
    {"RaiseException", SHIM(exc_raise)},
    {"RemoveVectoredExceptionHandler", SHIM(exc_remove_vectored)},
    {"SetLastError", SHIM(SetLastError)},
    {"TlsAlloc", SHIM(TlsAlloc)},
    {"TlsGetValue", SHIM(TlsGetValue)},
    {"TlsSetValue", SHIM(TlsSetValue)},
    {NULL, 0},
};
