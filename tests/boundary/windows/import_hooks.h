// Calls that kovolink.dll makes to Windows, seen through its import address
// table: the entry of one imported function is pointed at a recorder, the
// way the Windows loader itself fills it in. Everything else the DLL calls
// goes to Windows unchanged.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Points `module`'s import of `function` from `dll` at `replacement`;
// returns the former address. Throws when the module has no such import.
void* replace_import(HMODULE module, const char* dll, const char* function, void* replacement);

// MessageBoxA, recorded and answered with IDOK at once.
struct ShownMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
// Installs the recorders of MessageBoxA, GetActiveWindow, LoadLibraryA and
// FreeLibrary in kovolink.dll (once per load of the DLL).
void record_windows_calls();
std::vector<ShownMessageBox>& shown_message_boxes();
// What GetActiveWindow answers the DLL: the host's active window.
void set_active_window(HWND window);
// LoadLibraryA and FreeLibrary calls that the DLL made for `name`.
int library_loads(const std::string& name);
int library_frees(const std::string& name);
