// kovolink.dll in this process (windows_library.cpp).
#pragma once

#include <windows.h>

#include <cstdint>

// Loaded on first use, away from its preferred base.
HMODULE kovolink_module();
std::uint32_t kovolink_preferred_base();
// FreeLibrary's result; the next use loads it again.
bool free_kovolink();
