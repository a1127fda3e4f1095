// The loader refuses what the Windows loader would not load, and says why:
// each case is kovolink.dll with one header field changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../sqlite_probe.h"
#include "pe_image.h"
#include "shims.h"

namespace {

std::vector<char> dll_bytes() {
  const char* path = std::getenv("KOVO_WINDOWS_DLL");
  if (!path) throw std::runtime_error("KOVO_WINDOWS_DLL names no kovolink.dll");
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t word_at(const std::vector<char>& bytes, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

struct Mutation {
  const char* what;
  std::size_t (*offset)(const std::vector<char>&);  // of the field changed
  std::uint32_t value;
  std::size_t bytes;
  const char* reason;  // in the loader's message
};

std::size_t pe_header(const std::vector<char>& b) { return word_at(b, 0x3C); }
std::size_t coff(const std::vector<char>& b) { return pe_header(b) + 4; }
std::size_t optional(const std::vector<char>& b) { return coff(b) + 20; }

const Mutation kMutations[] = {
    {"no MZ", [](const std::vector<char>&) -> std::size_t { return 0; }, 0x5A5A, 2, "not an MZ"},
    {"no PE signature", pe_header, 0x00004550 + 1, 4, "no PE signature"},
    {"x86-64", coff, 0x8664, 2, "not i386"},
    {"an executable", [](const std::vector<char>& b) { return coff(b) + 18; }, 0x0102, 2,
     "not a DLL"},
    {"relocations stripped", [](const std::vector<char>& b) { return coff(b) + 18; }, 0x2103, 2,
     "relocations stripped"},
    {"PE32+", optional, 0x20B, 2, "no PE32 optional header"},
    {"no relocation directory", [](const std::vector<char>& b) { return optional(b) + 96 + 44; },
     0, 4, "no base relocations"},
    {"a section past the file's end",
     [](const std::vector<char>& b) { return optional(b) + 224 + 20; }, 0x7FFFFFF0, 4,
     "outside the file"},
};

TEST(PeImage, RefusesWhatWindowsWouldNotLoad) {
  const std::vector<char> original = dll_bytes();
  ASSERT_GT(original.size(), 4096u);
  TempDir dir;
  for (const Mutation& m : kMutations) {
    SCOPED_TRACE(m.what);
    std::vector<char> bytes = original;
    std::memcpy(bytes.data() + m.offset(bytes), &m.value, m.bytes);
    const std::string path = dir.path() + "/broken.dll";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    char error[256] = "";
    PeImage* image = pe_map(path.c_str(), &shim_resolve, error, sizeof error);
    EXPECT_EQ(image, nullptr);
    if (image) pe_unmap(image);
    EXPECT_NE(std::string(error).find(m.reason), std::string::npos) << error;
  }
}

}  // namespace
