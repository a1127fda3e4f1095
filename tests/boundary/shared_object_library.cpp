// The library under test as libkovolink_host.so, opened once with dlopen.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "host_library.h"

#ifndef KOVO_BOUNDARY_LIBRARY
#error "KOVO_BOUNDARY_LIBRARY names the library under test"
#endif

std::uint32_t library_export(const char* name) {
  static void* const handle = [] {
    void* opened = dlopen(KOVO_BOUNDARY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!opened) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    return opened;
  }();
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dlsym(handle, name)));
}
