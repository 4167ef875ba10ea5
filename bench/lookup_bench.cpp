// A value lookup in a verification file of 1,000,000 records through the
// module (find_value_record, its LoadFile included) beside std::lower_bound
// over the same records in a sorted vector, the limit a lookup can reach; and
// the cost of LoadFile itself when the file is unchanged and when it changed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/host_services.h"
#include "host.h"
#include "panel/definition/lookup.h"
#include "zor/module.h"

namespace {

constexpr int RECORDS = 1000000;
constexpr int PROBES = 4096;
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
  std::vector<std::string> probes;  // present values in a random order
  zor::host::Host host{zor::host::clock_kind::virtual_clock};

  verification_file() {
    folder = std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    sorted.reserve(RECORDS);
    for (int n = 0; n < RECORDS; ++n) sorted.push_back(record(n));
    write();
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size_t(RECORDS) - 1);
    for (int i = 0; i < PROBES; ++i) probes.push_back(sorted[pick(random)]);
    host.set_data_folder(folder);
    host.set_recording(false);
    zor_load(&zor::host::Host::service, &host);
  }
  ~verification_file() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void write(const std::string& extra = "") const {
    std::ofstream out(folder / FILE_NAME, std::ios::binary | std::ios::trunc);
    for (const auto& r : sorted) out << r << '\n';
    out << extra;
  }
};

verification_file& file() {
  static verification_file f;
  return f;
}

void ModuleLookup(benchmark::State& state) {
  auto& f = file();
  std::size_t i = 0;
  uint16_t status = 0;
  for (auto _ : state) {
    const char* r = zor::find_value_record(FILE_NAME, f.probes[i++ % PROBES].c_str(), &status);
    benchmark::DoNotOptimize(r);
  }
  if (status != zor::VALUE_FOUND) state.SkipWithError("a present value was not found");
}
BENCHMARK(ModuleLookup);

void LowerBound(benchmark::State& state) {
  auto& f = file();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& value = f.probes[i++ % PROBES];
    auto it = std::lower_bound(f.sorted.begin(), f.sorted.end(), value);
    bool found = it != f.sorted.end() && *it == value;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(LowerBound);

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

}  // namespace

BENCHMARK_MAIN();
