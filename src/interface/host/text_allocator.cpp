#include "interface/host/text_allocator.h"

#include <atomic>
#include <limits>
#include <new>

#include "interface/host/sharemem.h"

namespace kovo::host {
namespace {

enum Phase : int {
  kUnknown = 0,   // nothing made yet; the host may still register
  kHost = 1,      // the host's routines, for good
  kShareMem = 2,  // borlndmm.dll's, for good
};

std::atomic<int> phase{kUnknown};
std::atomic<HostAllocate> host_allocate{nullptr};
std::atomic<HostFree> host_free{nullptr};

// The phase once an allocator is needed: the host's, else ShareMem's when
// the process has loaded it; kUnknown when there is none.
int settled_phase() noexcept {
  int current = phase.load(std::memory_order_acquire);
  if (current == kUnknown && sharemem_loaded()) {
    // Loses only to a registration that completed first.
    phase.compare_exchange_strong(current, kShareMem, std::memory_order_acq_rel);
    current = phase.load(std::memory_order_acquire);
  }
  return current;
}

}  // namespace

NoTextAllocator::NoTextAllocator()
    : std::runtime_error(
          "no text allocator: the host must register its memory manager with "
          "kovo_definir_alocador (the unit KovoLink does) before the library makes or frees a text") {}

bool register_text_allocator(HostAllocate allocate, HostFree release) noexcept {
  if (!allocate || !release) return false;
  if (phase.load(std::memory_order_acquire) != kUnknown) return false;
  // Published before the phase so that whoever sees kHost sees them.
  HostAllocate no_allocate = nullptr;
  if (!host_allocate.compare_exchange_strong(no_allocate, allocate)) return false;
  host_free.store(release, std::memory_order_release);
  int expected = kUnknown;
  if (!phase.compare_exchange_strong(expected, kHost, std::memory_order_acq_rel)) {
    host_allocate.store(nullptr);
    host_free.store(nullptr);
    return false;
  }
  return true;
}

void* allocate_text_block(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();
  void* block = nullptr;
  switch (settled_phase()) {
    case kHost:
      block = host_allocate.load(std::memory_order_acquire)(static_cast<std::int32_t>(size));
      break;
    case kShareMem:
      block = sharemem_get(static_cast<std::int32_t>(size));
      break;
    default:
      throw NoTextAllocator();
  }
  if (!block) throw std::bad_alloc();
  return block;
}

void free_text_block(void* block) noexcept {
  if (!block) return;
  switch (settled_phase()) {
    case kHost:
      host_free.load(std::memory_order_acquire)(block);
      break;
    case kShareMem:
      sharemem_free(block);
      break;
    default:
      break;
  }
}

bool text_allocator_known() noexcept { return settled_phase() != kUnknown; }

}  // namespace kovo::host
