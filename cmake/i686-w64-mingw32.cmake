# kovolink.dll: 32-bit Windows, built with Debian's MinGW-w64 cross compiler.
# The -posix variants: the win32 thread model of GCC 12 has no std::mutex.
# winpthread, libgcc and libstdc++ are linked statically into the DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_OBJDUMP i686-w64-mingw32-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Its test programs run under Wine, in the prefix that
# scripts/wine/with-wine.sh makes for the run.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# -O2 rather than CMake's -O3 for Release: GCC 12 at -O3 reports a false
# -Wrestrict overlap inside libstdc++'s string concatenation (GCC PR 105651),
# which warnings-as-errors would turn into a failed build.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Release flags")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Release flags")
