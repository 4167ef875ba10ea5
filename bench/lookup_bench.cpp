// Value lookups in a verification file of 1,000,000 records, all with the
// same probes (half present, half absent, in a random order, more of them
// than fit in the caches): VerifyValue through the host service beside a
// hash set, SQLite and the module's own bisection; find_value_record beside
// std::lower_bound; the host's index build; and LoadFile of an unchanged and
// of a changed file; the first VerifyValue after a file of 1,000 to
// 10,000,000 records changed, and in a file new to the host, beside one
// mapped read of it. The label of
// each figure names its anchor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "frame/host_services.h"
#include "host.h"
#include "panel/definition/lookup.h"
#include "record_cutter.h"
#include "record_index.h"
#include "zor/module.h"

namespace {

constexpr int RECORDS = 1000000;
constexpr std::size_t PROBES = std::size_t{1} << 21;  // 64 MiB of probe strings
const char* const FILE_NAME = "B_PARTS.VAL";

// Records of different lengths in ascending byte order: a fixed-width part
// number followed by 0 to 4 characters.
std::string record(int n) {
  char text[24];
  std::snprintf(text, sizeof text, "P%07d%.*s", n, n % 5, "-ABCD");
  return text;
}

struct verification_file {
  std::filesystem::path folder;
  std::vector<std::string> sorted;
  // Half present, half absent (a record with "~" added, which sorts between
  // two records), shuffled.
  std::vector<std::string> probes;
  std::unordered_set<std::string_view> set;
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  zor::host::Host host{zor::host::clock_kind::virtual_clock};

  verification_file() {
    folder = std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    sorted.reserve(RECORDS);
    for (int n = 0; n < RECORDS; ++n) sorted.push_back(record(n));
    write();
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size_t(RECORDS) - 1);
    probes.reserve(PROBES);
    for (std::size_t i = 0; i < PROBES; ++i) {
      probes.push_back(sorted[pick(random)]);
      if (i % 2) probes.back() += '~';
    }
    set.reserve(sorted.size());
    for (const auto& r : sorted) set.insert(r);
    open_sqlite();
    host.set_data_folder(folder);
    zor_load(&zor::host::Host::service, &host);
  }
  ~verification_file() {
    sqlite3_finalize(select);
    sqlite3_close(db);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void write(const std::string& extra = "") const {
    std::ofstream out(folder / FILE_NAME, std::ios::binary | std::ios::trunc);
    for (const auto& r : sorted) out << r << '\n';
    out << extra;
  }
  // The records in an in-memory table keyed by the value, so no file is left.
  void open_sqlite() {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE records (value TEXT PRIMARY KEY) WITHOUT ROWID; BEGIN", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?)", -1, &insert, nullptr);
    for (const auto& r : sorted) {
      sqlite3_bind_text(insert, 1, r.data(), int(r.size()), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT 1 FROM records WHERE value = ?", -1, &select, nullptr);
  }
};

verification_file& file() {
  static verification_file f;
  return f;
}

// Every lookup loop counts what it found: half the probes are present, and
// a count off that mark says the figure measured something else.
void check_found(benchmark::State& state, std::size_t found, const char* anchor) {
  const auto expected = static_cast<std::size_t>(state.iterations() + 1) / 2;
  if (found != expected) state.SkipWithError("the lookup did not find exactly the present half");
  state.SetLabel(anchor);
}

// Every lookup figure times the same loop over the probes: `present` is
// the one lookup it measures.
template <class Lookup>
void probe_all(benchmark::State& state, const char* anchor, Lookup present) {
  auto& f = file();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const bool hit = present(f, f.probes[i++ % PROBES]);
    found += hit;
    benchmark::DoNotOptimize(hit);
  }
  check_found(state, found, anchor);
}

void HashSet(benchmark::State& state) {
  probe_all(state, "anchor", [](verification_file& f, const std::string& value) {
    return f.set.count(value) != 0;
  });
}
BENCHMARK(HashSet);

void VerifyValueHost(benchmark::State& state) {
  // The first lookup starts the index's build on a thread of its own; the
  // loop times lookups in the built table.
  zor::VerifyValue(FILE_NAME, '3', file().probes[0].c_str());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  probe_all(state, "vs HashSet", [](verification_file&, const std::string& value) {
    return zor::VerifyValue(FILE_NAME, '3', value.c_str()) == ZOR_VERIFY_VALID;
  });
}
BENCHMARK(VerifyValueHost);

void VerifyValueSqlite(benchmark::State& state) {
  probe_all(state, "vs HashSet", [](verification_file& f, const std::string& value) {
    sqlite3_bind_text(f.select, 1, value.data(), int(value.size()), SQLITE_STATIC);
    const bool present = sqlite3_step(f.select) == SQLITE_ROW;
    sqlite3_reset(f.select);
    return present;
  });
}
BENCHMARK(VerifyValueSqlite);

// The module's own check of a B_ file: LoadFile, then its bisection.
void VerifyValueModule(benchmark::State& state) {
  probe_all(state, "vs HashSet", [](verification_file&, const std::string& value) {
    return zor::check_value_list(FILE_NAME, '3', value.c_str()) == ZOR_VERIFY_VALID;
  });
}
BENCHMARK(VerifyValueModule);

void LowerBound(benchmark::State& state) {
  probe_all(state, "anchor", [](verification_file& f, const std::string& value) {
    auto it = std::lower_bound(f.sorted.begin(), f.sorted.end(), value);
    return it != f.sorted.end() && *it == value;
  });
}
BENCHMARK(LowerBound);

void FindValueRecord(benchmark::State& state) {
  probe_all(state, "vs LowerBound", [](verification_file&, const std::string& value) {
    uint16_t status = 0;
    benchmark::DoNotOptimize(zor::find_value_record(FILE_NAME, value.c_str(), &status));
    return status == zor::VALUE_FOUND;
  });
}
BENCHMARK(FindValueRecord);

// The index VerifyValue builds once for each version of the file.
void IndexBuild(benchmark::State& state) {
  auto& f = file();
  std::string contents;
  for (const auto& r : f.sorted) (contents += r) += '\n';
  const std::vector<char> image = zor::host::records_of(contents);
  zor::host::record_index index;
  for (auto _ : state) {
    index.build(image);
    benchmark::DoNotOptimize(index);
  }
  if (!index.contains(f.sorted[RECORDS / 2])) state.SkipWithError("the index lost a record");
  state.counters["records"] = RECORDS;
}
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

// The figures below only mean something if the cache does what they claim:
// an unchanged file is never read again, a changed one at every load.
void LoadFileUnchanged(benchmark::State& state) {
  auto& f = file();
  const char* image = nullptr;
  uint32_t size = 0;
  zor::LoadFile(FILE_NAME, &image, &size);
  const uint64_t reads = f.host.disk_reads();
  for (auto _ : state) {
    uint16_t result = zor::LoadFile(FILE_NAME, &image, &size);
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = size;
  if (f.host.disk_reads() != reads) state.SkipWithError("an unchanged file was read again");
}
BENCHMARK(LoadFileUnchanged);

// Each load follows a rewrite of the file (not timed), so it reads and cuts
// the whole file again.
void LoadFileChanged(benchmark::State& state) {
  auto& f = file();
  const char* image = nullptr;
  uint32_t size = 0;
  int round = 0;
  const uint64_t reads = f.host.disk_reads();
  for (auto _ : state) {
    state.PauseTiming();
    f.write(++round % 2 ? "Z\n" : "");
    state.ResumeTiming();
    uint16_t result = zor::LoadFile(FILE_NAME, &image, &size);
    benchmark::DoNotOptimize(result);
  }
  if (f.host.disk_reads() - reads != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("a changed file was not read again");
  }
  f.write();
}
BENCHMARK(LoadFileChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first VerifyValue after a file of `records` records changed (its
// rewrite not timed): the file read again, its records cut and indexed, one
// value looked up. Beside it, the least any first lookup must do: map the
// file just written and read it once, counting its lines.
const char* const FIRST_FILE = "FIRST.VAL";

void write_records(const std::filesystem::path& file, int64_t records, bool extra) {
  std::string contents;
  for (int64_t n = 0; n < records; ++n) (contents += record(int(n))) += '\n';
  if (extra) contents += "Z\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

// With `new_to_host`, the data folder is set again before each lookup
// (not timed), so the host meets the file for the first time and its image
// goes into memory the host did not hold; otherwise the file's last
// version's memory takes it.
void first_verification(benchmark::State& state, bool new_to_host) {
  auto& f = file();
  const std::string absent = record(int(state.range(0) / 2)) + '~';
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write_records(f.folder / FIRST_FILE, state.range(0), ++round % 2);
    if (new_to_host) f.host.set_data_folder(f.folder);
    state.ResumeTiming();
    if (zor::VerifyValue(FIRST_FILE, '3', absent.c_str()) != ZOR_VERIFY_NOT_VALID)
      state.SkipWithError("an absent value was found");
  }
  state.SetLabel("vs ReadOnceMapped/" + std::to_string(state.range(0)));
}

void FirstVerifyValue(benchmark::State& state) { first_verification(state, false); }
BENCHMARK(FirstVerifyValue)->Unit(benchmark::kMillisecond)->RangeMultiplier(10)->Range(1000, 10000000);

void FirstVerifyValueNewToHost(benchmark::State& state) { first_verification(state, true); }
BENCHMARK(FirstVerifyValueNewToHost)->Unit(benchmark::kMillisecond)->RangeMultiplier(10)->Range(1000, 10000000);

void ReadOnceMapped(benchmark::State& state) {
  auto& f = file();
  const std::filesystem::path path = f.folder / "MAPPED.VAL";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write_records(path, state.range(0), ++round % 2);
    state.ResumeTiming();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    ::fstat(fd, &info);
    const auto size = std::size_t(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const char* bytes = static_cast<const char*>(map);
    const auto lines = std::count(bytes, bytes + size, '\n');
    ::munmap(map, size);
    ::close(fd);
    if (lines < state.range(0)) state.SkipWithError("the file was not read whole");
  }
  state.SetLabel("anchor");
}
BENCHMARK(ReadOnceMapped)->Unit(benchmark::kMillisecond)->RangeMultiplier(10)->Range(1000, 10000000);

}  // namespace

BENCHMARK_MAIN();
