// The ShareMem memory manager of Delphi hosts (borlndmm.dll), through
// which hosts of the original library shared their heap with it. Only
// 32-bit Windows has it, and only a process that has loaded it: the
// library never loads it itself.
#pragma once

#include <cstdint>

namespace kovo::host {

// Whether borlndmm.dll is loaded and exports both routines.
bool sharemem_loaded() noexcept;
// Its SysGetMem and SysFreeMem; only after sharemem_loaded() was true.
void* sharemem_get(std::int32_t size) noexcept;
void sharemem_free(void* block) noexcept;

}  // namespace kovo::host
