#include "check/sandbox.h"

#include <cstdio>

#include "bad_request_screen.h"
#include "zor/module.h"

namespace zor::zorhost::check {
namespace {

// The parameter text's variable: the last one, which a definition is least
// likely to name with PUV=.
constexpr int PARAMETER_VARIABLE = 99;

}  // namespace

sandbox::sandbox(const std::filesystem::path& folder, const std::string& help_file_name)
    : host_(host::clock_kind::virtual_clock) {
  host_.set_data_folder(folder);
  host_.set_recording(false);
  host_.on_watchdog = [](const std::string&) {};
  // A request that waits for input never given ends after a virtual minute.
  host_.set_watchdog(60'000, 1'000'000);
  zor_load(&host::Host::service, &host_);
  // The first SET_FIE shows the sign-on banner, whose pause would eat the
  // key that ends a report: this one shows it (and reports Z1) with a key
  // that arrives after the pause.
  host_.schedule(host_.now_ms() + 2000, [](host::Host& h) { h.push_key(ZOR_KEY_CANCEL); });
  send("SET_FIE");
  if (help_file_name != "HELP.VAL") send("SET_HEL FILE=" + help_file_name);
  send("CLEAR_P");
}

std::string sandbox::send(const std::string& text) {
  // The watchdog's limits hold for each request, as in a run: a minute of
  // waiting in one request is not added to the next one's.
  host_.begin_request();
  host_.clear_screen();
  // Cancel ends a report's wait for a key, and a panel run if none came.
  host_.push_key(ZOR_KEY_CANCEL);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02zu", text.size() > 99 ? std::size_t{99} : text.size());
  zor_entry(ZOR_REQUEST_COMMAND, (digits + text).c_str());
  while (host_.key_waiting()) {
    uint16_t key = 0;
    zor_frame f{};
    f.arg[0].addr = &key;
    host::Host::service(&host_, ZOR_READ_KEY, &f);
  }
  host_.clear_stop();
  auto report = read_bad_request(host_);
  return report ? report->code : "";
}

std::string sandbox::run(const std::string& command, const std::string& parameters) {
  host_.set_variable(PARAMETER_VARIABLE, parameters);
  return send(command + " VAR=" + std::to_string(PARAMETER_VARIABLE));
}

bool sandbox::file_exists(const std::string& name) {
  const char* image = nullptr;
  uint32_t size = 0;
  zor_frame f{};
  f.arg[0].addr = const_cast<char*>(name.c_str());
  f.arg[1].addr = &image;
  f.arg[2].addr = &size;
  host::Host::service(&host_, ZOR_LOAD_FILE, &f);
  return f.result == 0;
}

}  // namespace zor::zorhost::check
