// Requests of any type with any block, mixed with the host-side conditions
// the utility commands react to. The input is a list of lines:
//   <digit><block>   a request of type 0 to 9 with the block
//   =NN<text>        host variable NN gets the text
//   !SSAN            service SS answers A on its N-th call from now
//   ~                the cancel key is queued
//   <byte><block>    any other first byte is itself the request type
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "request_scenario.h"

namespace zor::fuzz {

namespace {

// Enough for a sequence that builds state and then uses it, short enough
// to keep each run quick.
constexpr int MAX_REQUESTS = 32;

int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

int two_digits(std::string_view line, std::size_t at) {
  if (line.size() < at + 2 || digit(line[at]) < 0 || digit(line[at + 1]) < 0) return -1;
  return digit(line[at]) * 10 + digit(line[at + 1]);
}

void run_line(session& run, std::string_view line) {
  if (line.empty()) return;
  switch (line[0]) {
    case '=': {
      const int number = two_digits(line, 1);
      if (number >= 0) run.host.set_variable(number, std::string(line.substr(3)));
      return;
    }
    case '!': {
      const int service = two_digits(line, 1);
      if (service < 0 || line.size() < 5 || digit(line[3]) < 0 || digit(line[4]) < 0) return;
      run.host.force(static_cast<uint16_t>(service), static_cast<uint16_t>(digit(line[3])),
                     digit(line[4]));
      return;
    }
    case '~':
      run.host.push_key(ZOR_KEY_CANCEL);
      return;
    default: {
      const int type = digit(line[0]);
      run.request(static_cast<uint16_t>(type >= 0 ? type : static_cast<unsigned char>(line[0])),
                  line.substr(1));
      return;
    }
  }
}

const scenario_registration registration{'R', "requests", run_requests};

}  // namespace

void run_requests(session& run, const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int requests = 0;
  while (!input.empty() && requests < MAX_REQUESTS) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    if (!line.empty() && line[0] != '=' && line[0] != '!' && line[0] != '~') ++requests;
    run_line(run, line);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
}

}  // namespace zor::fuzz
