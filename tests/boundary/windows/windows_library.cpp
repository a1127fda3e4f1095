// The library under test as kovolink.dll, loaded the way a Windows host
// loads it: LoadLibraryA by name from the program's folder, exports found
// with GetProcAddress. Its preferred base is taken beforehand, so that
// Windows has to relocate it.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "host_library.h"
#include "windows_library.h"

namespace {

std::uint32_t read_word(std::ifstream& file, std::streamoff offset) {
  std::uint32_t value = 0;
  file.seekg(offset);
  file.read(reinterpret_cast<char*>(&value), sizeof value);
  if (!file) throw std::runtime_error("kovolink.dll: truncated headers");
  return value;
}

std::string program_folder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length == sizeof path) throw std::runtime_error("GetModuleFileNameA failed");
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The image base and size that the file asks for (PE32 optional header).
struct Preferred {
  std::uint32_t base;
  std::uint32_t size;
};

Preferred preferred_placement(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  const std::uint32_t optional = read_word(file, 0x3C) + 24;
  return {read_word(file, optional + 28), read_word(file, optional + 56)};
}

HMODULE load() {
  const Preferred preferred = preferred_placement(program_folder() + "kovolink.dll");
  // Kept reserved for the life of the process.
  if (!VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(preferred.base)),
                    preferred.size, MEM_RESERVE, PAGE_NOACCESS)) {
    throw std::runtime_error("cannot reserve kovolink.dll's preferred base");
  }
  HMODULE module = LoadLibraryA("kovolink.dll");
  if (!module) throw std::runtime_error("LoadLibraryA kovolink.dll: error " + std::to_string(GetLastError()));
  return module;
}

HMODULE loaded = nullptr;

}  // namespace

HMODULE kovolink_module() {
  if (!loaded) loaded = load();
  return loaded;
}

std::uint32_t kovolink_preferred_base() {
  return preferred_placement(program_folder() + "kovolink.dll").base;
}

bool free_kovolink() {
  HMODULE module = kovolink_module();
  loaded = nullptr;
  return FreeLibrary(module) != 0;
}

std::uint32_t library_export(const char* name) {
  return static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(GetProcAddress(kovolink_module(), name)));
}
