// Where there is no ShareMem memory manager (Linux, 64-bit Windows).
#include "interface/host/sharemem.h"

namespace kovo::host {

bool sharemem_loaded() noexcept { return false; }
void* sharemem_get(std::int32_t) noexcept { return nullptr; }
void sharemem_free(void*) noexcept {}

}  // namespace kovo::host
