#include "session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zor/module.h"

namespace zor::fuzz {

namespace {

// The highest result each utility command may give; other commands are
// left to their own properties.
struct command_result {
  const char* name;
  uint16_t most;
};
constexpr command_result RESULTS[] = {
    {"DICOUNT", 0}, {"POPUPWN", 0}, {"COMPARE", 1}, {"CMP_INT", 2}, {"INTMATH", 0},
    {"CHKUNIQ", 1}, {"TM_DATE", 0}, {"TRANMSG", 0}, {"V_DELAY", 0}, {"WAIT_UV", 2},
};

const command_result* utility_command(std::string_view block) {
  if (block.size() < 9) return nullptr;
  for (const auto& known : RESULTS) {
    bool equal = true;
    for (std::size_t i = 0; i < 7 && equal; ++i) {
      equal = std::toupper(static_cast<unsigned char>(block[2 + i])) == known.name[i];
    }
    if (equal) return &known;
  }
  return nullptr;
}

ZOR_FUZZ_CHECK void check_screen(const zor::host::Host& host) {
  for (int row = 0; row < zor::host::SCREEN_ROWS; ++row) {
    for (int col = 0; col < zor::host::SCREEN_COLS; ++col) {
      const auto& cell = host.at(row, col);
      const auto c = static_cast<unsigned char>(cell.character);
      // Bytes above 127 are characters of the front end's code page; control
      // characters never reach a cell.
      if (c < 0x20 || c == 0x7F) fail("a screen cell holds a control character", row, col);
      if (cell.attribute > 2) fail("a screen cell has no known attribute", row, col);
    }
  }
}

ZOR_FUZZ_CHECK void check_variables(const zor::host::Host& host) {
  for (int number = 0; number < 100; ++number) {
    const auto length = host.variable(number).size();
    if (length > ZOR_VARIABLE_CAPACITY) fail("a variable is over its capacity", number, long(length));
  }
}

// A few virtual seconds: longer than every fixed pause of the modules (the
// sign-on banner, a timed message), shorter than their time-outs.
constexpr uint64_t FUZZ_WATCHDOG_MS = 5 * 1000;
constexpr uint64_t FUZZ_WATCHDOG_POLLS = 4000;

}  // namespace

ZOR_FUZZ_CHECK void check_host(const zor::host::Host& host) {
  check_screen(host);
  check_variables(host);
}

void fail(const char* what, long a, long b) {
  std::fprintf(stderr, "fuzz property broken: %s (%ld, %ld)\n", what, a, b);
  std::abort();
}

session::session() : host(zor::host::clock_kind::virtual_clock) {
  // Sized for fuzzing: a request that waits for input the input never gives
  // is stopped after a few virtual seconds or a few thousand polls, so most
  // runs end in microseconds instead of the minutes of a module's longest
  // time-out (999 seconds); the properties hold on the stopped paths too.
  host.set_watchdog(FUZZ_WATCHDOG_MS, FUZZ_WATCHDOG_POLLS);
  // It fires in most runs: saying so on stderr would cost more than the run.
  host.on_watchdog = [](const std::string&) {};
  host.set_recording(false);
  zor_load(&zor::host::Host::service, &host);
}

image_files::image_files(session& run, std::string_view image)
    : run_(run), image_(std::make_unique<char[]>(image.size())), size_(static_cast<uint32_t>(image.size())) {
  if (!image.empty()) std::memcpy(image_.get(), image.data(), image.size());
  zor_load(&image_files::service, this);
}

image_files::~image_files() { zor_load(&zor::host::Host::service, &run_.host); }

void image_files::service(void* self, uint16_t number, zor_frame* frame) {
  auto* me = static_cast<image_files*>(self);
  if (number != ZOR_LOAD_FILE) return zor::host::Host::service(&me->run_.host, number, frame);
  if (std::strcmp(static_cast<const char*>(frame->arg[0].addr), "NONE.VAL") == 0) {
    frame->result = ZOR_LOAD_UNREADABLE;  // a file the run does not have
    return;
  }
  *static_cast<const char**>(frame->arg[1].addr) = me->image_.get();
  *static_cast<uint32_t*>(frame->arg[2].addr) = me->size_;
  frame->result = ZOR_LOAD_DONE;
}

uint16_t session::request(uint16_t type, std::string_view block) {
  // The block in a buffer of exactly its size, so that a read past its zero
  // is caught by the address sanitizer.
  auto text = std::make_unique<char[]>(block.size() + 1);
  std::memcpy(text.get(), block.data(), block.size());
  text[block.size()] = 0;
  const std::string_view as_sent(text.get());

  host.push_key(ZOR_KEY_ENTER);
  host.begin_request();
  const uint16_t result = zor_entry(type, text.get());

  check_host(host);
  if (type != ZOR_REQUEST_COMMAND && result != 0) fail("a request other than a command gave", type, result);
  if (type == ZOR_REQUEST_COMMAND) {
    if (const command_result* known = utility_command(as_sent); known && result > known->most) {
      fail(known->name, result, known->most);
    }
  }
  return result;
}

}  // namespace zor::fuzz
