// A front end for the tests of what front ends share: it keeps what it is
// told (signals, words, services, waits, file problems) so that a test can
// see which hook reached it.
#pragma once

#include <string>
#include <vector>

#include "front_end.h"

namespace zor::zorhost::test {

class kept_front_end final : public front_end {
 public:
  void wait(uint32_t ms) override { waits.push_back(ms); }
  void after_service(const host::service_view& call) override { services.push_back(call.number); }
  std::string stop_reason() const override { return stop; }
  void signal() override { ++signals; }
  void status_words(const std::string& w) override { words.push_back(w); }
  void while_lua() override { ++lua_looks; }

  std::vector<uint32_t> waits;
  std::vector<uint16_t> services;
  std::vector<std::string> words;
  std::string stop;
  int signals = 0;
  int lua_looks = 0;
};

}  // namespace zor::zorhost::test
