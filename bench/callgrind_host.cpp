// A small host linking the static libraries, for instruction counts under
// callgrind: callgrind_host WHAT COUNT makes one call of WHAT to warm up,
// then COUNT more. scripts/callgrind.sh runs it with two counts and divides
// the difference, so set-up and warm-up drop out of the figure.
//   dicount, compare, set_fie  one request through zor_entry
//   read_key, yield            ReadKey with no key waiting, YieldToHost with no stop
//                              asked, through the module's wrappers
//   service_read_key, service_yield  the same through the service function alone
//   pointer                    a plain function call through a pointer (the anchor)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/host_services.h"
#include "host.h"
#include "requests.h"
#include "zor/module.h"

namespace {

// Kept out of line and reached through a volatile pointer, so the call is made.
__attribute__((noinline)) uint16_t plain_function(uint32_t value) { return uint16_t(value & 1u); }
uint16_t (*volatile plain_pointer)(uint32_t) = plain_function;

std::string block;       // the request of dicount, compare and set_fie
uint16_t first_answer;   // every request must answer as the first did

// One call each; true when it answered as expected.
bool request() { return zor_entry(ZOR_REQUEST_COMMAND, block.c_str()) == first_answer; }
bool read_key() {
  uint16_t key;
  return zor::ReadKey(&key) == ZOR_NO_KEY;
}
bool yield() { return zor::YieldToHost(0) == 0; }

// The host's side alone: the service function called as a module calls it,
// with a frame made once.
zor_service service = nullptr;
void* service_host = nullptr;
uint16_t no_key;
zor_frame read_key_frame;
zor_frame yield_frame;
bool service_read_key() {
  service(service_host, ZOR_READ_KEY, &read_key_frame);
  return read_key_frame.result == ZOR_NO_KEY;
}
bool service_yield() {
  service(service_host, ZOR_YIELD_TO_HOST, &yield_frame);
  return yield_frame.result == 0;
}
bool pointer() { return plain_pointer(2) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: callgrind_host dicount|compare|set_fie|read_key|yield|service_read_key|service_yield|pointer COUNT\n");
    return 2;
  }
  const std::string what = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);

  zor::host::Host host(zor::host::clock_kind::virtual_clock);
  host.set_variable(1, what == "set_fie" ? zor::bench::FIELD_PARAMETERS : "ABC");
  host.set_variable(2, "ABC");
  host.set_watchdog(0, 0);
  zor_load(&zor::host::Host::service, &host);
  service = &zor::host::Host::service;
  service_host = &host;
  read_key_frame.arg[0].addr = &no_key;

  bool (*call)() = request;
  if (what == "dicount") {
    block = zor::bench::dicount_increment();
  } else if (what == "compare") {
    block = zor::bench::compare_variables();
  } else if (what == "set_fie") {
    block = zor::bench::set_field();
  } else if (what == "read_key") {
    call = read_key;
  } else if (what == "yield") {
    call = yield;
  } else if (what == "service_read_key") {
    call = service_read_key;
  } else if (what == "service_yield") {
    call = service_yield;
  } else if (what == "pointer") {
    call = pointer;
  } else {
    std::fprintf(stderr, "callgrind_host: no such call: %s\n", what.c_str());
    return 2;
  }
  if (!block.empty()) first_answer = zor_entry(ZOR_REQUEST_COMMAND, block.c_str());

  unsigned failures = 0;
  for (long i = 0; i <= count; ++i) failures += call() ? 0u : 1u;
  if (host.row_text(0).rfind("Bad CZOR(", 0) == 0) {
    std::fprintf(stderr, "callgrind_host: the request was reported: %s\n", host.row_text(0).c_str());
    return 1;
  }
  if (failures) {
    std::fprintf(stderr, "callgrind_host: %u of the calls failed\n", failures);
    return 1;
  }
  return 0;
}
