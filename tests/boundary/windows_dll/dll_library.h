// kovolink.dll as the tests reach it: mapped by the harness's loader from
// the file KOVO_WINDOWS_DLL names, attached as Windows attaches a DLL on
// LoadLibrary, its exports found in its export table. A DLL still loaded
// when the process ends is detached as Windows detaches it then.
#pragma once

#include "pe_image.h"

// The loaded image, loading it first if need be.
PeImage* windows_dll();
// FreeLibrary: DLL_PROCESS_DETACH, then unmapped; the entry point's result.
bool unload_windows_dll();
