// borlndmm.dll's SysGetMem and SysFreeMem, in the Delphi register
// convention (the argument in EAX, the result in EAX; EBX, ESI, EDI and
// EBP kept), found only in a process that has loaded the DLL.
#include <windows.h>

#include <atomic>

#include "interface/host/sharemem.h"

namespace kovo::host {
namespace {

std::atomic<void*> get_routine{nullptr};
std::atomic<void*> free_routine{nullptr};

}  // namespace

bool sharemem_loaded() noexcept {
  if (get_routine.load(std::memory_order_acquire)) return true;
  HMODULE module = GetModuleHandleA("borlndmm.dll");
  if (!module) return false;
  auto* get = reinterpret_cast<void*>(GetProcAddress(module, "@Borlndmm@SysGetMem$qqri"));
  auto* release = reinterpret_cast<void*>(GetProcAddress(module, "@Borlndmm@SysFreeMem$qqrpv"));
  if (!get || !release) return false;
  free_routine.store(release, std::memory_order_release);
  get_routine.store(get, std::memory_order_release);
  return true;
}

void* sharemem_get(std::int32_t size) noexcept {
  void* routine = get_routine.load(std::memory_order_acquire);
  void* block;
  std::int32_t ecx, edx;
  asm volatile("call *%[routine]"
               : "=a"(block), "=c"(ecx), "=d"(edx)
               : "a"(size), [routine] "r"(routine)
               : "memory", "cc");
  (void)ecx;
  (void)edx;
  return block;
}

void sharemem_free(void* block) noexcept {
  void* routine = free_routine.load(std::memory_order_acquire);
  std::int32_t eax, ecx, edx;
  asm volatile("call *%[routine]"
               : "=a"(eax), "=c"(ecx), "=d"(edx)
               : "a"(block), [routine] "r"(routine)
               : "memory", "cc");
  (void)eax;
  (void)ecx;
  (void)edx;
}

}  // namespace kovo::host
