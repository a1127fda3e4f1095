// The library's own version, which a host compares with the header it was
// built against (KOVO_VERSION).
#include "kovolink.h"

extern "C" KOVO_API const char* KOVO_CALL kovo_version(void) { return KOVO_VERSION; }
