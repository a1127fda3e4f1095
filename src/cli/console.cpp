#include "cli/console.h"

#include <algorithm>
#include <string>

#include "conversions/windows1252.h"
#include "call_frame/error_report.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kovo::cli {
namespace {

Progress* g_progress = nullptr;
bool g_report_failed = false;

void report_to_stderr(void*, const char* caption, const char* text) {
  if (g_progress != nullptr) g_progress->clear();
  std::string shown = windows1252_to_utf8(caption == nullptr ? "" : caption);
  shown += '\n';
  for (const char c : windows1252_to_utf8(text == nullptr ? "" : text)) {
    if (c != '\r') shown += c;
  }
  shown += '\n';
  if (std::fwrite(shown.data(), 1, shown.size(), stderr) != shown.size() || std::fflush(stderr) != 0) {
    g_report_failed = true;
  }
}

std::string two_digits(long long value) {
  std::string digits = std::to_string(value);
  if (value < 10) digits.insert(digits.begin(), '0');
  return digits;
}

}  // namespace

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

bool error_report_failed() { return g_report_failed; }

std::string pace_text(std::int64_t done, std::int64_t total, std::chrono::milliseconds elapsed) {
  const long long ms = std::max<long long>(elapsed.count(), 1);
  const long long tenths_per_second = done * 10000 / ms;
  std::string text = std::to_string(tenths_per_second / 10) + "." + std::to_string(tenths_per_second % 10) + "/s";
  if (done <= 0 || done >= total) return text;
  const long long left = (total - done) * ms / done / 1000;  // seconds, at the pace so far
  text += "  ";
  if (left >= 3600) text += std::to_string(left / 3600) + ":" + two_digits(left / 60 % 60);
  else text += std::to_string(left / 60);
  return text + ":" + two_digits(left % 60) + " left";
}

Progress::Progress(std::int64_t total, bool enabled) : total_(total), enabled_(enabled) {
  if (enabled_) g_progress = this;
}

Progress::~Progress() {
  clear();
  if (g_progress == this) g_progress = nullptr;
}

void Progress::update(std::int64_t done) {
  if (!enabled_ || total_ <= 0) return;
  constexpr std::int64_t kWidth = 30;
  const std::int64_t filled = done * kWidth / total_;
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), ' ');
  bar += "] " + std::to_string(done) + "/" + std::to_string(total_) + "  " +
         pace_text(done, total_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_));
  std::fwrite(bar.data(), 1, bar.size(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void install_error_report() { set_error_report_hook(&report_to_stderr, nullptr); }

void write_text(std::FILE* out, std::string_view windows1252) {
  const std::string utf8 = windows1252_to_utf8(windows1252);
  std::fwrite(utf8.data(), 1, utf8.size(), out);
}

}  // namespace kovo::cli
