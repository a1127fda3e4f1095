// The tool's end-to-end throughput against the engine's own interface.
//
//   kovolink_tool_bench [--documents N] [--pairs P] [--firebird] [KOVOLINK]
//   kovolink_tool_bench --prepare DIR [--documents N] [KOVOLINK]
//
// --firebird adds the embedded Firebird engine (a database file in
// /dev/shm where there is one).
//
// The second form only leaves the inputs in DIR, for a profiler: issuer.db
// (copy it before each run), notas.json and statements.bin, for SQLite.
//
// The tool side is the real `kovolink registrar TARGET notas.json`
// process: its start, reading and checking the file, one transaction per
// document, its lines to /dev/null. The baseline is a process too
// (kovolink_replay): it reads the statement texts that a traced run of the
// tool sent on the same file (--trace) and runs them on the same kind of
// database through the engine's own C interface (SQLite's; Firebird's ISC
// interface for the embedded engine), one transaction per document, each
// lookup's first row read. Both sides pay a process start, loading the
// engine and opening the database, so the ratio shows what the tool adds:
// the JSON, the checks, composing the statements, the driver.
//
// The file holds N sales of the bench's sample invoice (a header, ten
// items, two instalments, a coupon link), each with its own number, coupon,
// date and quantities. Every run starts from a fresh copy (untimed) of one
// initialised and seeded database; the two sides alternate, tool first,
// then baseline first, and so on; the ratio is the median over the pairs
// of baseline time / tool time, for wall time and for the CPU time of the
// process. The verdict against the goal is information only.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_databases.h"
#include "child_process.h"
#include "invoice_fixture.h"
#include "invoice_json.h"
#include "statement_replay.h"
#include "trace_capture.h"

namespace kovo::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 0.97;

struct Programs {
  std::string tool;
  std::string replay;
};

enum class Engine { Sqlite, Firebird };

// An engine and the folder its database files live in.
struct Placement {
  const char* what;
  Engine engine;
  fs::path parent;
};

const char* engine_word(Engine engine) { return engine == Engine::Sqlite ? "sqlite" : "firebird"; }

std::string target_of(Engine engine, const fs::path& database) {
  return std::string(engine_word(engine)) + ":" + database.string();
}

std::unique_ptr<RawEngine> raw_engine(Engine engine, const fs::path& database) {
  return engine == Engine::Sqlite ? raw_sqlite(database.string()) : raw_firebird(database.string());
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

ProcessTimes run_checked(const std::vector<std::string>& args, const fs::path& err) {
  const ProcessTimes times = run_timed(args, "/dev/null", err);
  if (times.status != 0) {
    throw std::runtime_error(args[0] + " " + args[1] + " ended with status " + std::to_string(times.status) +
                             ": " + read_all(err));
  }
  return times;
}

// A fresh copy of `from` at `to`, with no journal left of an earlier run
// (a Firebird database file is copied the same way: no one is attached).
void fresh_copy(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(to.string() + suffix);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The issuer's database as `kovolink init` makes it, with the sample
// invoice's settings, customers, carriers and products.
void make_template(const Programs& programs, Engine engine, const fs::path& dir, const fs::path& database) {
  run_checked({programs.tool, "init", target_of(engine, database)}, dir / "init.err");
  const auto raw = raw_engine(engine, database);
  run_all(*raw, seed_statements());
}

struct Side {
  std::vector<double> wall, cpu;
};

struct PairRuns {
  Side tool, baseline;
  std::vector<double> wall_ratio, cpu_ratio;
};

// `pairs` pairs of runs, alternating which side goes first.
PairRuns alternate(int pairs, const fs::path& template_db, const fs::path& tool_db, const fs::path& baseline_db,
                   const std::vector<std::string>& tool_args, const std::vector<std::string>& baseline_args,
                   const fs::path& dir) {
  PairRuns runs;
  for (int pair = 0; pair < pairs; ++pair) {
    fresh_copy(template_db, tool_db);
    fresh_copy(template_db, baseline_db);
    ProcessTimes tool, baseline;
    if (pair % 2 == 0) {
      tool = run_checked(tool_args, dir / "tool.err");
      baseline = run_checked(baseline_args, dir / "baseline.err");
    } else {
      baseline = run_checked(baseline_args, dir / "baseline.err");
      tool = run_checked(tool_args, dir / "tool.err");
    }
    runs.tool.wall.push_back(tool.wall);
    runs.tool.cpu.push_back(tool.cpu);
    runs.baseline.wall.push_back(baseline.wall);
    runs.baseline.cpu.push_back(baseline.cpu);
    runs.wall_ratio.push_back(baseline.wall / tool.wall);
    runs.cpu_ratio.push_back(baseline.cpu / tool.cpu);
  }
  return runs;
}

// The inputs of both sides in `dir`: the database every run copies, the
// documents' file, and the statements a traced run of the tool sent for
// it. Returns how many statements that is.
std::size_t prepare(const Programs& programs, Engine engine, const fs::path& dir, int documents) {
  const fs::path template_db = dir / "issuer.db";
  const fs::path notas = dir / "notas.json";
  make_template(programs, engine, dir, template_db);
  write_invoice_file(notas, documents);

  const fs::path capture_db = dir / "capture.db";
  const fs::path trace = dir / "trace.jsonl";
  fresh_copy(template_db, capture_db);
  run_checked({programs.tool, "registrar", target_of(engine, capture_db), notas.string(), "--trace", trace.string()},
              dir / "capture.err");
  const std::vector<Transaction> transactions = read_trace(trace, documents);
  write_transactions(dir / "statements.bin", transactions);
  std::size_t statement_count = 0;
  for (const Transaction& t : transactions) statement_count += t.size();
  return statement_count;
}

// Returns whether the goal was met.
bool measure(const Programs& programs, const Placement& placement, int documents, int pairs) {
  ScratchDir dir(placement.parent);
  const fs::path template_db = dir.path() / "issuer.db";
  const fs::path tool_db = dir.path() / "tool.db";
  const fs::path baseline_db = dir.path() / "baseline.db";
  const fs::path notas = dir.path() / "notas.json";
  const fs::path statements = dir.path() / "statements.bin";
  const fs::path empty_notas = dir.path() / "empty.json";
  const fs::path no_statements = dir.path() / "empty.bin";

  const Engine engine = placement.engine;
  const std::size_t statement_count = prepare(programs, engine, dir.path(), documents);
  std::ofstream(empty_notas) << "{\"notas\": []}\n";
  write_transactions(no_statements, {});

  const std::vector<std::string> tool_args = {programs.tool, "registrar", target_of(engine, tool_db), notas.string()};
  const std::vector<std::string> baseline_args = {programs.replay, engine_word(engine), baseline_db.string(),
                                                  statements.string()};
  const std::vector<std::string> tool_empty = {programs.tool, "registrar", target_of(engine, tool_db),
                                               empty_notas.string()};
  const std::vector<std::string> baseline_empty = {programs.replay, engine_word(engine), baseline_db.string(),
                                                   no_statements.string()};

  const double load_before = load_average();
  const PairRuns runs = alternate(pairs, template_db, tool_db, baseline_db, tool_args, baseline_args, dir.path());
  const PairRuns fixed = alternate(pairs, template_db, tool_db, baseline_db, tool_empty, baseline_empty, dir.path());
  const double load_after = load_average();

  const double ratio = median(runs.wall_ratio);
  const auto ms = [](double seconds) { return seconds * 1000; };
  std::printf("%s: %d documents (%zu statements, %ju bytes of JSON), %d pairs, load average %.2f -> %.2f\n",
              placement.what, documents, statement_count, static_cast<std::uintmax_t>(fs::file_size(notas)), pairs,
              load_before, load_after);
  std::printf("  tool      %8.1f ms wall (%6.0f documents/s), %8.1f ms CPU\n", ms(median(runs.tool.wall)),
              documents / median(runs.tool.wall), ms(median(runs.tool.cpu)));
  std::printf("  baseline  %8.1f ms wall (%6.0f documents/s), %8.1f ms CPU\n", ms(median(runs.baseline.wall)),
              documents / median(runs.baseline.wall), ms(median(runs.baseline.cpu)));
  std::printf("  an empty file (start, open, checks): tool %.1f ms wall, %.1f ms CPU; baseline %.1f ms wall, %.1f ms CPU\n",
              ms(median(fixed.tool.wall)), ms(median(fixed.tool.cpu)), ms(median(fixed.baseline.wall)),
              ms(median(fixed.baseline.cpu)));
  const auto [low, high] = std::minmax_element(runs.wall_ratio.begin(), runs.wall_ratio.end());
  const bool met = ratio >= kGoal;
  std::printf("  throughput tool / baseline: %.3f wall (pairs %.3f to %.3f), %.3f CPU; goal >= %.2f: %s\n", ratio,
              *low, *high, median(runs.cpu_ratio), kGoal, met ? "met" : "missed");
  return met;
}

// A program beside this one, or in the tool's folder of the same build.
std::string beside(const char* argv0, const std::string& relative) {
  return (fs::absolute(argv0).parent_path() / relative).lexically_normal().string();
}

int run(int argc, char** argv) {
  int documents = 300;
  int pairs = 15;
  Programs programs{beside(argv[0], "../src/cli/kovolink"), beside(argv[0], "kovolink_replay")};
  std::string prepare_in;
  bool with_firebird = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--firebird") {
      with_firebird = true;
    } else if (arg == "--prepare" && i + 1 < argc) {
      prepare_in = argv[++i];
    } else if ((arg == "--documents" || arg == "--pairs") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value < 1) throw std::runtime_error(arg + " takes a number of 1 or more");
      (arg == "--documents" ? documents : pairs) = value;
    } else if (arg.rfind("--", 0) != 0) {
      programs.tool = arg;
    } else {
      throw std::runtime_error(
          "usage: kovolink_tool_bench [--documents N] [--pairs P] [--firebird] [--prepare DIR] [KOVOLINK]");
    }
  }
  if (!prepare_in.empty()) {
    fs::create_directories(prepare_in);
    const std::size_t statements = prepare(programs, Engine::Sqlite, fs::absolute(prepare_in), documents);
    std::printf("%s: issuer.db, notas.json (%d documents), statements.bin (%zu statements)\n", prepare_in.c_str(),
                documents, statements);
    return 0;
  }
  std::vector<Placement> placements = {{"SQLite file in the temporary folder, commits synced (the engine's default)",
                                        Engine::Sqlite, fs::temp_directory_path()}};
  std::error_code ignored;
  const bool shm = fs::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK) == 0;
  if (shm) {
    placements.push_back({"SQLite file in /dev/shm (memory: a sync costs nothing)", Engine::Sqlite, "/dev/shm"});
  }
  if (with_firebird) {
    placements.push_back({shm ? "Firebird embedded, a file in /dev/shm, forced writes (the default)"
                              : "Firebird embedded, a file in the temporary folder, forced writes (the default)",
                          Engine::Firebird, shm ? fs::path("/dev/shm") : fs::temp_directory_path()});
  }
  for (const Placement& placement : placements) measure(programs, placement, documents, pairs);
  return 0;
}

}  // namespace
}  // namespace kovo::bench

int main(int argc, char** argv) {
  try {
    return kovo::bench::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kovolink_tool_bench: %s\n", error.what());
    return 1;
  }
}
