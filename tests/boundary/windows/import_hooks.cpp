#include "import_hooks.h"

#include <cstdint>
#include <map>
#include <stdexcept>

#include "windows_library.h"

namespace {

std::vector<ShownMessageBox> boxes;
HWND active_window = nullptr;
std::map<HMODULE, std::string> opened;  // the DLL's libraries, by handle
std::map<std::string, int> loads;
std::map<std::string, int> frees;

decltype(&LoadLibraryA) real_load_library = nullptr;
decltype(&FreeLibrary) real_free_library = nullptr;

int WINAPI record_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
  return IDOK;
}

HWND WINAPI answer_active_window() { return active_window; }

HMODULE WINAPI record_load_library(LPCSTR name) {
  HMODULE module = real_load_library(name);
  const std::string key = name ? name : "";
  ++loads[key];
  if (module) opened[module] = key;
  return module;
}

BOOL WINAPI record_free_library(HMODULE module) {
  const auto found = opened.find(module);
  if (found != opened.end()) ++frees[found->second];
  return real_free_library(module);
}

template <typename Function>
void* as_pointer(Function* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

void* replace_import(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; import->Name; ++import) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD former_protection;
      if (!VirtualProtect(slots, sizeof *slots, PAGE_READWRITE, &former_protection)) {
        throw std::runtime_error("VirtualProtect failed on the import table");
      }
      void* former = reinterpret_cast<void*>(static_cast<std::uintptr_t>(slots->u1.Function));
      slots->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(replacement));
      VirtualProtect(slots, sizeof *slots, former_protection, &former_protection);
      return former;
    }
  }
  throw std::runtime_error(std::string("kovolink.dll imports no ") + dll + "!" + function);
}

void record_windows_calls() {
  static HMODULE hooked = nullptr;
  HMODULE dll = kovolink_module();
  boxes.clear();
  active_window = nullptr;
  if (dll == hooked) return;
  hooked = dll;
  replace_import(dll, "user32.dll", "MessageBoxA", as_pointer(&record_message_box));
  replace_import(dll, "user32.dll", "GetActiveWindow", as_pointer(&answer_active_window));
  real_load_library = reinterpret_cast<decltype(&LoadLibraryA)>(
      replace_import(dll, "kernel32.dll", "LoadLibraryA", as_pointer(&record_load_library)));
  real_free_library = reinterpret_cast<decltype(&FreeLibrary)>(
      replace_import(dll, "kernel32.dll", "FreeLibrary", as_pointer(&record_free_library)));
}

std::vector<ShownMessageBox>& shown_message_boxes() { return boxes; }
void set_active_window(HWND window) { active_window = window; }
int library_loads(const std::string& name) { return loads[name]; }
int library_frees(const std::string& name) { return frees[name]; }
