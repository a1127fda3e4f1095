#include "dll_library.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host_library.h"
#include "shims.h"
#include "thread_block.h"

namespace {

PeImage* loaded = nullptr;

// Windows' own control word while it loads and unloads a DLL.
constexpr unsigned short kWindowsControlWord = 0x027F;

template <typename Step>
auto under_windows_control_word(Step&& step) {
  unsigned short own;
  asm volatile("fnstcw %0" : "=m"(own));
  asm volatile("fldcw %0" : : "m"(kWindowsControlWord));
  const auto result = step();
  asm volatile("fnclex\n\tfldcw %0" : : "m"(own));
  return result;
}

void detach_at_exit() {
  if (!loaded) return;
  if (!under_windows_control_word([] { return pe_detach(loaded, 1); })) {
    std::fputs("windows_dll: DLL_PROCESS_DETACH at exit failed\n", stderr);
    _exit(EXIT_FAILURE);
  }
}

}  // namespace

PeImage* windows_dll() {
  if (loaded) return loaded;
  const char* path = std::getenv("KOVO_WINDOWS_DLL");
  if (!path || !*path) throw std::runtime_error("KOVO_WINDOWS_DLL names no kovolink.dll");
  tib_install();
  char error[256];
  PeImage* image = pe_map(path, &shim_resolve, error, sizeof error);
  if (!image) throw std::runtime_error(std::string(path) + ": " + error);
  shim_set_own_image(image, "kovolink.dll");
  if (!under_windows_control_word([image] { return pe_attach(image); })) {
    throw std::runtime_error("kovolink.dll: DLL_PROCESS_ATTACH failed");
  }
  static const bool registered = std::atexit(&detach_at_exit) == 0;
  if (!registered) throw std::runtime_error("atexit failed");
  loaded = image;
  return loaded;
}

bool unload_windows_dll() {
  PeImage* image = windows_dll();
  loaded = nullptr;
  const bool detached = under_windows_control_word([image] { return pe_detach(image, 0); });
  shim_set_own_image(nullptr, "kovolink.dll");
  pe_unmap(image);
  return detached;
}

std::uint32_t library_export(const char* name) { return pe_export(windows_dll(), name); }
