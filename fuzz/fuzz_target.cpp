// The fuzz entry: the first byte picks a scenario, the rest is its input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "session.h"

namespace zor::fuzz {

namespace {

struct scenario {
  uint8_t id;
  const char* name;
  scenario_run run;
};

std::vector<scenario>& scenarios() {
  static std::vector<scenario> all;
  return all;
}

}  // namespace

scenario_registration::scenario_registration(uint8_t id, const char* name, scenario_run run) {
  auto& all = scenarios();
  all.push_back({id, name, run});
  // In id order, so that the choice for an unknown byte does not depend on
  // the order the files were linked in.
  std::sort(all.begin(), all.end(), [](const scenario& a, const scenario& b) { return a.id < b.id; });
}

}  // namespace zor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zor::fuzz;
  const auto& all = scenarios();
  if (size == 0 || all.empty()) return 0;
  const scenario* chosen = &all[data[0] % all.size()];
  for (const auto& s : all) {
    if (s.id == data[0]) chosen = &s;
  }
  session run;
  chosen->run(run, data + 1, size - 1);
  return 0;
}
