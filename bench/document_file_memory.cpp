// Peak memory of the tool's reading of a large file of small documents,
// against the file's size: the tool reads a file once, one document at a
// time, checking it and keeping each document converted (in memory up to
// 4 MiB, the rest in a temporary file), then takes them back one at a time
// to register them, so its memory should follow the largest document and
// stay flat however large the file.
//
//   kovolink_file_memory [MEGABYTES]   (1024 unless told otherwise)
//   kovolink_file_memory --one-document [MEGABYTES]   (10 unless told)
//
// The second form writes one document of that size, a header with many
// small items: its goal is a peak of at most 10 times the document.
//
// The file is written to a temporary folder and removed afterwards. The
// reading and the taking back run exactly as `kovolink registrar` runs
// them; only the database calls are left out, since the engine's memory is
// the engine's. Peak resident memory is the process's high-water mark
// (VmHWM of /proc/self/status), read before and after.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/documents.h"
#include "cli/json.h"
#include "cli/document_spool.h"

namespace {

long high_water_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A small document: a header, one item, one instalment.
std::string document(std::int64_t n) {
  return "{\"numero\": " + std::to_string(n % 1000000) +
         ", \"modelo\": \"55\", \"serie\": \"1\", \"dataemissao\": \"2024-03-07\", \"totalnota\": 19.8,"
         " \"itens\": [{\"refvenda\": \"PAR-14-2\", \"quantid\": 2, \"valorunit\": 9.9, \"valortot\": 19.8}],"
         " \"parcelas\": [{\"parcela\": 1, \"datavc\": \"2024-04-06\", \"valor\": 19.8}]}";
}

// One document of about `bytes`: a header and as many small items as fit.
std::int64_t write_one_document(const std::filesystem::path& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string text = "[{\"numero\": 1, \"modelo\": \"55\", \"totalnota\": 19.8, \"itens\": [";
  for (std::int64_t i = 0; static_cast<std::int64_t>(text.size()) < bytes; ++i) {
    if (i > 0) text += ",\n";
    text += "{\"refvenda\": \"PAR-" + std::to_string(i % 100000) +
            "\", \"quantid\": 2, \"valorunit\": 9.9, \"valortot\": 19.8}";
  }
  text += "]}]\n";
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return 1;
}

std::int64_t write_file(const std::filesystem::path& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << "[\n";
  std::int64_t written = 2;
  std::int64_t count = 0;
  std::string chunk;
  while (written < bytes) {
    chunk.clear();
    for (int i = 0; i < 1000 && written + static_cast<std::int64_t>(chunk.size()) < bytes; ++i) {
      if (count > 0) chunk += ",\n";
      chunk += document(count++);
    }
    out << chunk;
    written += static_cast<std::int64_t>(chunk.size());
  }
  out << "\n]\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_document = argc > 1 && std::string(argv[1]) == "--one-document";
  const int size_argument = one_document ? 2 : 1;
  const std::int64_t megabytes = argc > size_argument ? std::atoll(argv[size_argument]) : one_document ? 10 : 1024;
  char pattern[] = "/tmp/kovo-file-memory-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir(pattern);
  const std::filesystem::path file = dir / "documents.json";
  int status = 0;
  try {
    const std::int64_t written = one_document ? write_one_document(file, megabytes * 1024 * 1024)
                                              : write_file(file, megabytes * 1024 * 1024);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    const long before = high_water_kib();

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    kovo::json::FileInput source(in.get(), file.string());
    // Checked and converted once, each document kept; then every kept
    // document taken back, as the registrations take them.
    kovo::cli::DocumentSpool spool(file.string());
    std::int64_t checked = 0;
    {
      kovo::DocumentStream stream(source);
      kovo::Document d;
      while (stream.next(d, checked + 1)) {
        spool.add(d);
        ++checked;
      }
    }
    spool.rewind();
    std::int64_t read = 0;
    std::int64_t items = 0;
    {
      kovo::Document d;
      std::optional<kovo::DocumentError> refused;
      while (spool.next(d, refused)) {
        ++read;
        items += static_cast<std::int64_t>(d.itens.size());
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = high_water_kib();

    std::cout << "file: " << size / (1024 * 1024) << " MiB, " << written << " documents (" << checked
              << " checked, " << read << " read, " << items << " items)\n"
              << "peak resident memory: " << before << " KiB before reading, " << after
              << " KiB after reading and taking back the documents (+" << after - before << " KiB)\n"
              << "peak / file size: " << static_cast<double>(after) * 1024 / static_cast<double>(size) << "\n"
              << "reading and taking back: " << seconds << " s, "
              << static_cast<double>(size) / (1024 * 1024) / seconds << " MiB/s of the file\n";
    if (checked != written || read != written) status = 1;
  } catch (const std::exception& error) {
    std::cerr << "kovolink_file_memory: " << error.what() << "\n";
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
