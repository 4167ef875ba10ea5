// A pallet label of six elements from the scan to its last field filled,
// through the input path and the panel: the label scanned once, split and
// handed over an element each time the panel waits, against the same six
// elements scanned one by one, each as soon as the panel has taken the one
// before (the anchor). The panel's six fields all have a DI=, so the last
// one filled accepts it and EXEC_PA returns.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "attachment.h"
#include "charset.h"
#include "front_end.h"
#include "host.h"
#include "input_path.h"
#include "session.h"
#include "zor/module.h"

namespace {

using namespace zor::zorhost;

const std::string LABEL =
    "]C100340123450000000017020950110153000317260600310300075010LOT-77\x1d" "3724";
const std::vector<std::string> SINGLES = {"00340123450000000017", "0209501101530003", "17260600",
                                          "3103000750",           "10LOT-77",         "3724"};
// What the fields' result variables 11 to 16 hold after each run.
const std::vector<std::string> RESULTS = {"340123450000000017", "09501101530003", "260600",
                                          "000750",             "LOT-77",         "24"};

constexpr const char* HELP_FILE =
    "0001 Checking entries...\n0002 Too many to verify\n0003 Not on the file\n"
    "0004 Value out of range\n0005 Check digit is wrong\n0006 Bad prefix/check digit\n"
    "0007 Check file missing\n0008 Please fill this field\n0009 Fill the whole field\n"
    "0010 Key not allowed here\n0011 Time is up\n0012 Scan does not fit\n0013 Please type this in\n"
    "0014 Please try again\n0015 Scan lacks its prefix\n0016 Press ENTER to go on\n"
    "0017 Date or time not valid\n0018 Does not match format\n"
    "0100 FI=1,INPUT=AINUM,LEN=18,MODE=F,ROW=4,COL=14,DI=00,RUV=11\n"
    "0101 FI=2,INPUT=AINUM,LEN=14,MODE=F,ROW=6,COL=14,DI=02,RUV=12\n"
    "0102 FI=3,INPUT=AINUM,LEN=6,MODE=F,ROW=8,COL=14,DI=17,RUV=13\n"
    "0103 FI=4,INPUT=AINUM,LEN=6,MODE=F,ROW=10,COL=14,DI=3103,RUV=14\n"
    "0104 FI=5,INPUT=AIALPHA,LEN=20,ROW=12,COL=14,DI=10,RUV=15\n"
    "0105 FI=6,INPUT=AINUM,LEN=8,ROW=14,COL=14,DI=37,RUV=16\n"
    "0500 T=300,TOE=N,ERET=N,CON=N,MULT=N,CNP=Y,SF=1,REASON=19\n";

class quiet_front_end final : public front_end {
 public:
  void wait(uint32_t) override {}
  void after_service(const zor::host::service_view&) override {}
  std::string stop_reason() const override { return {}; }
  void signal() override {}
  void status_words(const std::string& w) override { words = w; }
  std::string words;
};

std::string request(const std::string& text) {
  const std::string digits = std::to_string(text.size());
  return (digits.size() < 2 ? "0" + digits : digits) + text;
}

// The panel behind a host on the virtual clock, attached to a front end
// as a headless run is.
struct pallet_panel {
  zor::host::Host host{zor::host::clock_kind::virtual_clock};
  session s{host};
  quiet_front_end front;
  charset code_page{"CP437"};
  attachment attached{s, front, code_page};
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zor-scan-bench-" + std::to_string(getpid()));
  std::size_t next_single = SINGLES.size();  // the six single scans: the next one to scan

  pallet_panel() {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "HELP.VAL") << HELP_FILE;
    host.set_data_folder(folder);
    zor_load(&zor::host::Host::service, &host);
    command("CLEAR_P");
    for (int record = 100; record <= 105; ++record) command("SET_FIE HELP=" + std::to_string(record));
    // An operator's next single scan, once the panel has taken the one before.
    s.add_idle_work([this] {
      if (next_single < SINGLES.size() && !host.message_waiting() && attached.input().held() == 0) {
        attached.input().scan(SINGLES[next_single++]);
      }
    });
  }
  ~pallet_panel() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  uint16_t command(const std::string& text) {
    host.begin_request();
    return zor_entry(ZOR_REQUEST_COMMAND, request(text).c_str());
  }

  // The panel run to its end; true when it was accepted with every field
  // filled. The fields add their results to their variables, so each run
  // starts them empty.
  bool run() {
    for (int n = 11; n <= 19; ++n) host.clear_variable(n);
    const bool accepted = command("EXEC_PA HELP=500") == 1 && host.variable(19) == "OK";
    for (std::size_t i = 0; i < RESULTS.size(); ++i) {
      if (host.variable(11 + int(i)).rfind(RESULTS[i], 0) != 0) return false;
    }
    return accepted && !host.watchdog_fired();
  }
};

void check(benchmark::State& state, pallet_panel& p, bool filled) {
  if (!filled) state.SkipWithError(("a field was not filled; words: " + p.front.words).c_str());
  state.counters["labels"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void LabelScannedOnce(benchmark::State& state) {
  pallet_panel p;
  bool filled = true;
  for (auto _ : state) {
    p.attached.input().scan(LABEL);
    filled &= p.run();
  }
  check(state, p, filled);
  state.SetLabel("vs SixSingleScans");
}
BENCHMARK(LabelScannedOnce);

void SixSingleScans(benchmark::State& state) {
  pallet_panel p;
  bool filled = true;
  for (auto _ : state) {
    p.next_single = 0;
    filled &= p.run();
  }
  check(state, p, filled);
  state.SetLabel("anchor");
}
BENCHMARK(SixSingleScans);

}  // namespace

BENCHMARK_MAIN();
