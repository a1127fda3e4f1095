// The one allocator through which the library and its host make and free
// the texts they hand each other. In order: the routines the host
// registered (a Delphi host passes wrappers of GetMem and FreeMem), which
// it may do once, before the library has made any text; else, on 32-bit
// Windows, the ShareMem memory manager (borlndmm.dll) when the process has
// loaded it, as hosts of the original library shared their heap with it;
// else none: making or freeing a text fails, and the host is told to
// register one. Never the C runtime's heap: a host's text is not its to
// free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Routines the host hands the library are called with stdcall, which every
// host language can declare.
#if defined(__i386__)
#define KOVO_STDCALL __attribute__((stdcall))
#else
#define KOVO_STDCALL
#endif

namespace kovo::host {

using HostAllocate = void*(KOVO_STDCALL*)(std::int32_t size);
using HostFree = void(KOVO_STDCALL*)(void* block);

// Thrown when no allocator is known; a failure other than a database error.
class NoTextAllocator : public std::runtime_error {
 public:
  NoTextAllocator();
};

// Installs the host's routines. Refused (false) when either is null, when
// routines are already registered, or when texts have already been made
// with the ShareMem memory manager, which the host could not free with its
// own.
bool register_text_allocator(HostAllocate allocate, HostFree release) noexcept;

// A block of `size` bytes; throws NoTextAllocator when no allocator is
// known, std::bad_alloc when the allocator gives none.
void* allocate_text_block(std::size_t size);
// With no allocator known the block is left alone: it cannot be the
// library's, and only its owner knows how to free it.
void free_text_block(void* block) noexcept;
// Whether texts can be made and freed: an allocator is registered or found.
bool text_allocator_known() noexcept;

}  // namespace kovo::host
