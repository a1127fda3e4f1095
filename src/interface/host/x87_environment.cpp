#include "interface/host/x87_environment.h"

namespace kovo::host {

X87Environment::X87Environment() noexcept {
  const std::uint16_t control = kLibraryControlWord;
  asm volatile("fnstenv %0\n\tfldcw %1" : "=m"(saved_) : "m"(control) : "memory");
#if defined(__x86_64__)
  const std::uint32_t mxcsr = kLibraryMxcsr;
  asm volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(saved_mxcsr_) : "m"(mxcsr) : "memory");
#endif
}

X87Environment::~X87Environment() {
#if defined(__x86_64__)
  asm volatile("ldmxcsr %0" : : "m"(saved_mxcsr_) : "memory");
#endif
  asm volatile("fldenv %0" : : "m"(saved_) : "memory");
}

}  // namespace kovo::host
