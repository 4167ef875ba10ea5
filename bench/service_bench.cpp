// What a host service call costs the module, and what whole requests cost
// through zor_entry: an empty YieldToHost and a ReadKey with no key waiting,
// through the module's wrappers and through the service function alone,
// beside a plain function call through a pointer (the anchor of every
// figure here); and DICOUNT I, COMPARE and SET_FIE, as requests a second.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/host_services.h"
#include "host.h"
#include "requests.h"
#include "zor/module.h"

namespace {

// Kept out of line and reached through a volatile pointer, so the call is made.
__attribute__((noinline)) uint16_t plain_function(uint32_t value) { return uint16_t(value & 1u); }
uint16_t (*volatile plain_pointer)(uint32_t) = plain_function;

// The module behind one host on the virtual clock, as a host script has it.
struct loaded_module {
  zor::host::Host host{zor::host::clock_kind::virtual_clock};
  loaded_module() {
    host.set_variable(1, "ABC");
    host.set_variable(2, "ABC");
    host.set_watchdog(0, 0);  // millions of polls with no key are the point here
    zor_load(&zor::host::Host::service, &host);
  }
};

loaded_module& module() {
  static loaded_module m;
  return m;
}

void PlainCallThroughPointer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plain_pointer(2));
  state.SetLabel("anchor");
}
BENCHMARK(PlainCallThroughPointer);

void YieldToHost(benchmark::State& state) {
  module();
  uint16_t answers = 0;
  for (auto _ : state) answers |= zor::YieldToHost(0);
  if (answers) state.SkipWithError("the host asked to stop");
  state.SetLabel("vs PlainCallThroughPointer");
}
BENCHMARK(YieldToHost);

void ReadKeyNoKey(benchmark::State& state) {
  module();
  bool none = true;
  for (auto _ : state) {
    uint16_t key;
    none &= zor::ReadKey(&key) == ZOR_NO_KEY;
  }
  if (!none) state.SkipWithError("a key came");
  state.SetLabel("vs PlainCallThroughPointer");
}
BENCHMARK(ReadKeyNoKey);

// The host's side alone: the service function with a frame made once.
void ReadKeyServiceOnly(benchmark::State& state) {
  auto& m = module();
  uint16_t key;
  zor_frame frame{};
  frame.arg[0].addr = &key;
  bool none = true;
  for (auto _ : state) {
    zor::host::Host::service(&m.host, ZOR_READ_KEY, &frame);
    none &= frame.result == ZOR_NO_KEY;
  }
  if (!none) state.SkipWithError("a key came");
  state.SetLabel("vs PlainCallThroughPointer");
}
BENCHMARK(ReadKeyServiceOnly);

// One request over and over; each must answer as the first did and none may
// be reported on the screen.
void run_request(benchmark::State& state, const std::string& block, const char* variable1) {
  auto& m = module();
  m.host.set_variable(1, variable1);
  const uint16_t first = zor_entry(ZOR_REQUEST_COMMAND, block.c_str());
  bool same = true;
  for (auto _ : state) same &= zor_entry(ZOR_REQUEST_COMMAND, block.c_str()) == first;
  if (!same) state.SkipWithError("a request answered differently");
  if (m.host.row_text(0).rfind("Bad CZOR(", 0) == 0) state.SkipWithError("the request was reported");
  state.counters["requests"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel("vs PlainCallThroughPointer");
}

void DicountIncrement(benchmark::State& state) { run_request(state, zor::bench::dicount_increment(), "ABC"); }
BENCHMARK(DicountIncrement);

void Compare(benchmark::State& state) { run_request(state, zor::bench::compare_variables(), "ABC"); }
BENCHMARK(Compare);

void SetField(benchmark::State& state) {
  run_request(state, zor::bench::set_field(), zor::bench::FIELD_PARAMETERS);
}
BENCHMARK(SetField);

}  // namespace

BENCHMARK_MAIN();
