// One fuzz run: a fresh host on the virtual clock with the module loaded, and
// the properties every request must keep. A scenario drives the session; any
// broken property aborts with a message, which the fuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host.h"

// On the property checks: their branches say nothing about the module, and
// under libFuzzer's comparison tracing the screen check alone cost a tenth
// of every run.
#if defined(__clang__)
#define ZOR_FUZZ_CHECK __attribute__((no_sanitize("coverage")))
#else
#define ZOR_FUZZ_CHECK
#endif

namespace zor::fuzz {

class session {
 public:
  session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // One request through zor_entry. A key is queued first so that a report's
  // key wait ends; afterwards the screen and the variables are checked.
  uint16_t request(uint16_t type, std::string_view block);

  zor::host::Host host;
};

// LoadFile answered from memory while this lives: `image` for every name
// but "NONE.VAL", which cannot be loaded; every other service goes to the
// session's host. A run then touches no disk and sets up no watch of a
// folder, which cost a tenth of each run. Destroyed, it gives the module the
// session's host back.
class image_files {
 public:
  image_files(session& run, std::string_view image);
  ~image_files();
  image_files(const image_files&) = delete;
  image_files& operator=(const image_files&) = delete;

  const char* image() const { return image_.get(); }
  uint32_t size() const { return size_; }

 private:
  static void service(void* self, uint16_t number, zor_frame* frame);
  session& run_;
  std::unique_ptr<char[]> image_;  // exactly its size: a read past it is caught
  uint32_t size_;
};

// Prints what broke and aborts.
[[noreturn]] void fail(const char* what, long a = 0, long b = 0);

// The properties of the host side after any request: every screen cell
// free of control characters with a known attribute, every variable within its capacity.
// Scenarios that call the module in other ways check them too.
ZOR_FUZZ_CHECK void check_host(const zor::host::Host& host);

using scenario_run = void (*)(session& run, const uint8_t* data, std::size_t size);

// A scenario is chosen by the first input byte: the byte naming it, or for
// any other byte one of the scenarios in turn. Each scenario file registers
// itself with one of these at namespace scope.
struct scenario_registration {
  scenario_registration(uint8_t id, const char* name, scenario_run run);
};

}  // namespace zor::fuzz
