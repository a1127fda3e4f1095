// The C interface's error-report hook. Where the interface's convention is
// the library's own (Linux, Win64) the host's hook is installed as it is;
// in 32-bit Windows it is stdcall, so a forwarder of the library's
// convention calls it.
#include <atomic>
#include <type_traits>

#include "call_frame/error_report.h"
#include "kovolink.h"

namespace {

struct HostHook {
  kovo_error_report_hook hook = nullptr;
  void* context = nullptr;
};

// Reports may come from several threads while a host replaces its hook: the
// pair is copied under this lock and called outside it. Constant-initialised
// and trivially destroyed, so loading the library runs none of this.
std::atomic_flag host_hook_lock = ATOMIC_FLAG_INIT;
HostHook host_hook;

HostHook exchange_host_hook(const HostHook* replacement) noexcept {
  while (host_hook_lock.test_and_set(std::memory_order_acquire)) {
  }
  const HostHook current = host_hook;
  if (replacement != nullptr) host_hook = *replacement;
  host_hook_lock.clear(std::memory_order_release);
  return current;
}

void forward_report(void*, const char* caption, const char* text) {
  const HostHook current = exchange_host_hook(nullptr);
  if (current.hook != nullptr) current.hook(current.context, caption, text);
}

template <typename Hook>
void install(Hook hook, void* context) noexcept {
  if constexpr (std::is_same_v<Hook, kovo::ErrorReportHook>) {
    kovo::set_error_report_hook(hook, context);
  } else {
    const HostHook replacement{hook, hook != nullptr ? context : nullptr};
    exchange_host_hook(&replacement);
    kovo::set_error_report_hook(hook != nullptr ? &forward_report : nullptr, nullptr);
  }
}

}  // namespace

extern "C" {

KOVO_API void KOVO_CALL kovo_set_error_report_hook(kovo_error_report_hook hook, void* context) {
  install(hook, context);
}

KOVO_API void KOVO_CALL kovo_error_report_silent(void*, const char*, const char*) {}

}  // extern "C"
