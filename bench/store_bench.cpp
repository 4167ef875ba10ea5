// VerifyValue for 1,000,000 parts, answered by the file lookup of the data
// folder, by a SQLite store and by a PostgreSQL server on its Unix socket,
// each called as a module calls the host (the median of five runs, per
// call); and bookings through outboxes into one PostgreSQL ledger by 1, 8
// and 32 terminals at once (one thread each, with its own local file and
// connection), as the time per booking, beside their floor measured in
// the same loop: the same bookings as one raw local commit and one
// PostgreSQL commit each.
//
// The benchmark starts a PostgreSQL server of its own (initdb into a fresh
// folder, a socket there only; under root as the postgres user). Without
// one the PostgreSQL benchmarks report the reason and are skipped.
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "outbox.h"
#include "postgres_store.h"
#include "sqlite_store.h"
#include "store_verifier.h"
#include "zor/module.h"

namespace {

namespace fs = std::filesystem;
using namespace zor::host;

constexpr int PARTS = 1'000'000;
constexpr int PROBES = 4096;  // the values asked, in a shuffled order

std::string part_name(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "P%07d", n);
  return text;
}

int sh(const std::string& command) { return std::system(command.c_str()); }

// A PostgreSQL server of the benchmark's own, stopped at exit.
class temporary_server {
 public:
  temporary_server() {
    fs::path bin;
    std::error_code ec;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      if (fs::exists(version.path() / "bin" / "pg_ctl")) bin = std::max(bin, version.path() / "bin");
    }
    if (bin.empty()) {
      problem_ = "no PostgreSQL server programs in /usr/lib/postgresql (scripts/setup.sh --tests)";
      return;
    }
    char name[] = "/tmp/zor-bench-pg-XXXXXX";
    if (!mkdtemp(name)) {
      problem_ = "no temporary folder";
      return;
    }
    folder_ = name;
    if (getuid() == 0) {
      const passwd* user = getpwnam("postgres");
      if (!user || chown(name, user->pw_uid, user->pw_gid) != 0) {
        problem_ = "running as root without the postgres user to run the server";
        return;
      }
      as_user_ = "runuser -u postgres -- ";
    }
    pg_ctl_ = as_user_ + (bin / "pg_ctl").string() + " -D " + folder_ + "/data";
    const std::string options = "-c listen_addresses='' -c unix_socket_directories=" + folder_ +
                                " -c max_connections=100";
    if (sh(as_user_ + (bin / "initdb").string() + " -D " + folder_ +
           "/data --username=zor --auth=trust --no-sync >/dev/null") != 0 ||
        sh(pg_ctl_ + " -l " + folder_ + "/server.log -w -o \"" + options + "\" start >/dev/null") != 0) {
      problem_ = "the server did not start: see " + folder_ + "/server.log";
      return;
    }
    conninfo_ = "host=" + folder_ + " dbname=postgres user=zor";
  }
  ~temporary_server() {
    if (!conninfo_.empty()) sh(pg_ctl_ + " -m immediate -w stop >/dev/null");
    if (!folder_.empty() && problem_.empty()) fs::remove_all(folder_);
  }
  const std::string& conninfo() const { return conninfo_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string folder_, as_user_, pg_ctl_, conninfo_, problem_;
};

// Everything the benchmarks share, made once: the parts file, the SQLite
// store and the server with its parts and its ledger.
struct world {
  fs::path folder;
  temporary_server server;
  std::vector<std::string> probes;

  world() : folder(fs::temp_directory_path() / ("zor-store-bench-" + std::to_string(getpid()))) {
    fs::create_directories(folder);
    {
      std::ofstream parts(folder / "PARTS.VAL");
      for (int n = 0; n < PARTS; ++n) parts << part_name(n) << "\n";
    }
    {
      sqlite_store db(folder / "PARTS.db");
      db.exec("CREATE TABLE parts (part TEXT PRIMARY KEY)", {});
      db.begin();
      for (int n = 0; n < PARTS; ++n) {
        const store_value v = part_name(n);
        db.exec("INSERT INTO parts (part) VALUES (?)", std::span(&v, 1));
      }
      db.commit();
    }
    if (server.problem().empty()) {
      postgres_store db(server.conninfo());
      db.set_timeout(std::chrono::minutes(2));
      db.exec("CREATE TABLE parts (part TEXT PRIMARY KEY); "
              "INSERT INTO parts SELECT 'P' || lpad(g::text, 7, '0') "
              "FROM generate_series(0, 999999) g; ANALYZE parts; "
              "CREATE TABLE receipts (terminal TEXT NOT NULL, seq BIGINT NOT NULL, "
              "lot TEXT NOT NULL UNIQUE, part TEXT NOT NULL, PRIMARY KEY (terminal, seq))",
              {});
    }
    std::mt19937 draw(15);
    std::uniform_int_distribution<int> any(0, PARTS - 1);
    for (int i = 0; i < PROBES; ++i) probes.push_back(part_name(any(draw)));
  }
  ~world() { fs::remove_all(folder); }
};

world& shared() {
  static world w;
  return w;
}

// VerifyValue as the module makes it, for values on file.
void verify_calls(benchmark::State& state, Host& host) {
  const auto& probes = shared().probes;
  std::size_t i = 0;
  for (auto _ : state) {
    zor_frame f{};
    f.arg[0].addr = const_cast<char*>("PARTS.VAL");
    f.arg[1].byte = '3';
    f.arg[2].addr = const_cast<char*>(probes[i++ % probes.size()].c_str());
    Host::service(&host, ZOR_VERIFY_VALUE, &f);
    if (f.result != ZOR_VERIFY_VALID) {
      state.SkipWithError("a part on file was not found");
      return;
    }
  }
}

void BM_VerifyFile(benchmark::State& state) {
  Host host;
  host.set_data_folder(shared().folder);
  // The first lookup starts the index's build on a thread of its own; the
  // figure is that of lookups in the built table.
  zor_frame first{};
  first.arg[0].addr = const_cast<char*>("PARTS.VAL");
  first.arg[1].byte = '3';
  first.arg[2].addr = const_cast<char*>("");
  Host::service(&host, ZOR_VERIFY_VALUE, &first);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  verify_calls(state, host);
}

void BM_VerifySqlite(benchmark::State& state) {
  Host host;
  auto db = std::make_shared<sqlite_store>(shared().folder / "PARTS.db");
  host.set_verifier("PARTS.VAL", store_verifier(db, "SELECT 1 FROM parts WHERE part = ?"),
                    Host::verify_source::sqlite);
  verify_calls(state, host);
}

void BM_VerifyPostgres(benchmark::State& state) {
  if (!shared().server.problem().empty()) {
    state.SkipWithError(shared().server.problem().c_str());
    return;
  }
  Host host;
  auto db = std::make_shared<postgres_store>(shared().server.conninfo());
  host.set_verifier("PARTS.VAL", store_verifier(db, "SELECT 1 FROM parts WHERE part = ?"),
                    Host::verify_source::sqlite);
  verify_calls(state, host);
}

// Bookings through an outbox beside their floor, in the same run: each
// thread is one terminal with an outbox (its own local file and connection)
// and, beside it, the floor an outbox booking stands on, done raw: one
// durable commit of the row to a local SQLite file of its own and one
// PostgreSQL commit on a connection of its own, nothing else. The two take
// turns receipt by receipt (which goes first alternates), so that both meet
// the same load on a shared machine's disk and server; the benchmark's time
// is the outbox's, the counter floor_ns the floor's, each per receipt as
// the benchmark reports time (with N terminals, a receipt's time over N).
// Every lot is new.
void BM_Bookings(benchmark::State& state) {
  if (!shared().server.problem().empty()) {
    state.SkipWithError(shared().server.problem().c_str());
    return;
  }
  static std::atomic<int> run{0};
  const std::string terminal =
      'B' + std::to_string(run.fetch_add(1)) + '-' + std::to_string(state.thread_index());
  const std::string raw = terminal + "F";
  auto local = std::make_shared<sqlite_store>(shared().folder / (terminal + ".db"));
  auto remote = std::make_shared<postgres_store>(shared().server.conninfo());
  outbox box(local, remote,
             "INSERT INTO receipts (terminal, seq, lot, part) VALUES (?, ?, ?, ?) "
             "ON CONFLICT (terminal, seq) DO NOTHING",
             terminal);
  sqlite_store floor_local(shared().folder / (raw + ".db"));
  floor_local.exec("CREATE TABLE kept (seq INTEGER PRIMARY KEY, lot TEXT, part TEXT)", {});
  postgres_store floor_remote(shared().server.conninfo());

  using clock = std::chrono::steady_clock;
  clock::duration floor_time{};
  int64_t n = 0;
  const auto book_raw = [&] {
    const auto start = clock::now();
    const std::vector<store_value> row{n, raw + "-" + std::to_string(n), std::string("P0000001")};
    floor_local.exec("INSERT INTO kept (seq, lot, part) VALUES (?, ?, ?)", row);
    const std::vector<store_value> booking{raw, n, row[1], row[2]};
    floor_remote.exec("INSERT INTO receipts (terminal, seq, lot, part) VALUES (?, ?, ?, ?)", booking);
    floor_time += clock::now() - start;
  };
  for (auto _ : state) {
    if (n % 2 == 1) book_raw();
    const auto start = clock::now();
    const std::vector<store_value> row{terminal + "-" + std::to_string(n), std::string("P0000001")};
    const bool sent = box.post(row).state == outbox::outcome::sent;
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - start).count());
    if (!sent) {
      state.SkipWithError("a booking was not sent");
      return;
    }
    if (n % 2 == 0) book_raw();
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  // Averaged over the terminals, then divided by their number as the
  // benchmark's own time is.
  state.counters["floor_ns"] = benchmark::Counter(
      std::chrono::duration<double, std::nano>(floor_time).count() / static_cast<double>(n) /
          state.threads(),
      benchmark::Counter::kAvgThreads);
  state.SetLabel("vs floor_ns");
}

}  // namespace

BENCHMARK(BM_VerifyFile)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VerifySqlite)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VerifyPostgres)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Bookings)->Threads(1)->Threads(8)->Threads(32)->UseManualTime()->MinTime(2.0);

BENCHMARK_MAIN();
