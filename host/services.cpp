// The numbered services, as a module calls them through Host::service.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host_state.h"

namespace zor::host {

namespace {

// How each service's argument slots are kept in the record: b byte, w word,
// d dword, a address (not kept, recorded as 0).
const char* slot_kinds(uint16_t number) {
  switch (number) {
    case ZOR_READ_KEY: return "a";
    case ZOR_GET_DATE_TEXT:
    case ZOR_GET_TIME_TEXT: return "baa";
    case ZOR_SET_SIGNAL: return "bb";
    case ZOR_MESSAGE_PENDING: return "a";
    case ZOR_RECEIVE_MESSAGE: return "aw";
    case ZOR_EMIT_SIGNAL: return "bbw";
    case ZOR_CLEAR_SCREEN: return "";
    case ZOR_GET_CURSOR: return "aa";
    case ZOR_SAVE_SCREEN:
    case ZOR_RESTORE_SCREEN: return "awbbaw";
    case ZOR_SET_CURSOR: return "bb";
    case ZOR_SET_CURSOR_SHAPE: return "b";
    case ZOR_WRITE_TEXT: return "awbbab";
    case ZOR_WRITE_TEXT_ATTR: return "awbbbab";
    case ZOR_WRITE_REPEATED: return "bbbwaw";
    case ZOR_YIELD_TO_HOST: return "d";
    case ZOR_VERIFY_VALUE: return "aba";
    case ZOR_GET_VARIABLE: return "wa";
    case ZOR_LOAD_FILE: return "aaa";
    case ZOR_APPEND_VARIABLE: return "wa";
    case ZOR_SET_MESSAGE_MODE:
    case ZOR_CLEAR_VARIABLE: return "w";
    case ZOR_WAIT_EVENT: return "d";
    default: return nullptr;  // not a service: every slot's dword as it stands
  }
}

bool polling(uint16_t number) {
  return number == ZOR_READ_KEY || number == ZOR_MESSAGE_PENDING || number == ZOR_YIELD_TO_HOST ||
         number == ZOR_WAIT_EVENT;
}

template <typename T>
T* address(const zor_frame* frame, int k) {
  return static_cast<T*>(frame->arg[k].addr);
}

}  // namespace

struct host_services {
  static void serve(Host& host, uint16_t number, zor_frame* frame);

 private:
  using state = Host::state;

  static service_call record_of(const state& s, uint16_t number, const zor_frame* frame);
  static const forced_answer* forced(state& s, uint16_t number);
  static uint16_t answer(Host& host, uint16_t number, zor_frame* frame);

  static void run_due(Host& host);
  static void poll(Host& host);
  static void progress(state& s);

  static uint16_t read_key(Host& host, uint16_t* key);
  static uint16_t receive_message(state& s, uint8_t* buffer, uint16_t size);
  static uint16_t wait_event(Host& host, uint32_t ms);
  static uint16_t get_variable(state& s, uint16_t number, char* buffer);
  static uint16_t append_variable(state& s, uint16_t number, const char* text);
  static uint16_t verify_value(state& s, const char* file, uint8_t kind, const char* value);
  static uint16_t load_file(state& s, const char* name, const char** image, uint32_t* size);
};

void Host::service(void* host, uint16_t number, zor_frame* frame) {
  if (!host || !frame) return;
  host_services::serve(*static_cast<Host*>(host), number, frame);
}

void host_services::serve(Host& host, uint16_t number, zor_frame* frame) {
  state& s = *host.s_;
  service_call call = record_of(s, number, frame);
  if (polling(number)) poll(host);
  const forced_answer* force = forced(s, number);
  // Once the watchdog has fired it overrides forced answers of the two
  // services that end waits, so that no wait can outlast it.
  bool watchdog_rules =
      s.watchdog_tripped && (number == ZOR_READ_KEY || number == ZOR_YIELD_TO_HOST);
  frame->result = force && !watchdog_rules ? force->answer : answer(host, number, frame);
  call.result = frame->result;
  ++s.counts[number];
  if (s.recording) s.calls.push_back(call);
  if (host.on_service) host.on_service();
}

service_call host_services::record_of(const state& s, uint16_t number, const zor_frame* frame) {
  service_call call{number, {}, 0, s.clock.now_ms()};
  const char* kinds = slot_kinds(number);
  for (int k = 0; k < 8; ++k) {
    char kind = !kinds ? 'd' : k < int(std::strlen(kinds)) ? kinds[k] : '-';
    switch (kind) {
      case 'b': call.arg[k] = frame->arg[k].byte; break;
      case 'w': call.arg[k] = frame->arg[k].word; break;
      case 'd': call.arg[k] = frame->arg[k].dword; break;
      default: call.arg[k] = 0; break;
    }
  }
  return call;
}

const forced_answer* host_services::forced(state& s, uint16_t number) {
  const forced_answer* applies = nullptr;
  for (auto& f : s.forces) {
    if (f.number != number) continue;
    ++f.seen;
    if (f.mode == force_mode::once ? f.seen == f.nth : f.seen >= f.nth) applies = &f;
  }
  return applies;
}

void host_services::run_due(Host& host) {
  state& s = *host.s_;
  while (!s.schedule.empty() && s.schedule.begin()->first <= s.clock.now_ms()) {
    auto due = s.schedule.extract(s.schedule.begin());
    due.mapped()(host);
  }
}

void host_services::poll(Host& host) {
  state& s = *host.s_;
  ++s.polls_since_progress;
  if (s.watchdog_tripped) return;
  uint64_t waited = s.clock.now_ms() - s.progress_ms;
  if ((s.watchdog_ms && waited >= s.watchdog_ms) ||
      (s.watchdog_polls && s.polls_since_progress >= s.watchdog_polls)) {
    s.watchdog_tripped = s.watchdog_fired = true;
    s.watchdog_next_enter = false;
    char what[160];
    std::snprintf(what, sizeof what,
                  "watchdog: no key or message delivered for %llu ms in %llu polls; "
                  "the request is told to stop",
                  static_cast<unsigned long long>(waited),
                  static_cast<unsigned long long>(s.polls_since_progress));
    if (host.on_watchdog) {
      host.on_watchdog(what);
    } else {
      std::fprintf(stderr, "zorhost: %s\n", what);
    }
  }
}

void host_services::progress(state& s) {
  s.progress_ms = s.clock.now_ms();
  s.polls_since_progress = 0;
  s.watchdog_tripped = false;
}

uint16_t host_services::answer(Host& host, uint16_t number, zor_frame* f) {
  state& s = *host.s_;
  screen& display = s.display;
  switch (number) {
    case ZOR_READ_KEY:
      return read_key(host, address<uint16_t>(f, 0));
    case ZOR_GET_DATE_TEXT:
    case ZOR_GET_TIME_TEXT: {
      char text[16];
      civil_time now = s.clock.civil();
      bool known = number == ZOR_GET_DATE_TEXT ? date_text(f->arg[0].byte, now, text)
                                               : time_text(f->arg[0].byte, now, text);
      if (char* buffer = address<char>(f, 1)) std::memcpy(buffer, text, std::strlen(text) + 1);
      return known ? 0 : 1;
    }
    case ZOR_SET_SIGNAL:
      return 0;
    case ZOR_MESSAGE_PENDING: {
      run_due(host);
      uint16_t pending = s.messages.empty() ? 0 : 1;
      if (auto* flag = address<uint16_t>(f, 0)) *flag = pending;
      return pending;
    }
    case ZOR_RECEIVE_MESSAGE:
      return receive_message(s, address<uint8_t>(f, 0), f->arg[1].word);
    case ZOR_EMIT_SIGNAL:
      ++s.signal_count;
      if (host.on_signal) host.on_signal();
      return 0;
    case ZOR_CLEAR_SCREEN:
      display.clear();
      return 0;
    case ZOR_GET_CURSOR:
      if (auto* row = address<uint8_t>(f, 0)) *row = uint8_t(display.cursor_row);
      if (auto* col = address<uint8_t>(f, 1)) *col = uint8_t(display.cursor_col);
      return 0;
    case ZOR_SAVE_SCREEN:
      if (auto* buffer = address<uint8_t>(f, 0))
        display.save(buffer, f->arg[1].word, f->arg[2].byte, f->arg[3].byte);
      return 0;
    case ZOR_RESTORE_SCREEN:
      if (auto* buffer = address<const uint8_t>(f, 0))
        display.restore(buffer, f->arg[1].word, f->arg[2].byte, f->arg[3].byte);
      return 0;
    case ZOR_SET_CURSOR:
      display.cursor_row = std::min<int>(f->arg[0].byte, SCREEN_ROWS - 1);
      display.cursor_col = std::min<int>(f->arg[1].byte, SCREEN_COLS - 1);
      return 0;
    case ZOR_SET_CURSOR_SHAPE:
      display.cursor_shape = f->arg[0].byte;
      return 0;
    case ZOR_WRITE_TEXT:
      if (auto* text = address<const char>(f, 0))
        display.write(text, f->arg[1].word, f->arg[2].byte, f->arg[3].byte,
                      f->arg[5].byte == 1 ? 2 : 0);
      return 0;
    case ZOR_WRITE_TEXT_ATTR:
      if (auto* text = address<const char>(f, 0))
        display.write(text, f->arg[1].word, f->arg[2].byte, f->arg[3].byte,
                      f->arg[6].byte == 1 ? 2 : f->arg[4].byte ? 1 : 0);
      return 0;
    case ZOR_WRITE_REPEATED:
      display.write_repeated(char(f->arg[2].byte), f->arg[3].word, f->arg[0].byte, f->arg[1].byte);
      return 0;
    case ZOR_YIELD_TO_HOST:
      run_due(host);
      return s.stop || s.watchdog_tripped ? 1 : 0;
    case ZOR_VERIFY_VALUE:
      return verify_value(s, address<const char>(f, 0), f->arg[1].byte, address<const char>(f, 2));
    case ZOR_GET_VARIABLE:
      return get_variable(s, f->arg[0].word, address<char>(f, 1));
    case ZOR_LOAD_FILE:
      return load_file(s, address<const char>(f, 0), address<const char*>(f, 1),
                       address<uint32_t>(f, 2));
    case ZOR_APPEND_VARIABLE:
      return append_variable(s, f->arg[0].word, address<const char>(f, 1));
    case ZOR_SET_MESSAGE_MODE:
      s.message_mode = f->arg[0].word;
      return 0;
    case ZOR_CLEAR_VARIABLE: {
      uint16_t n = f->arg[0].word;
      if (n >= VARIABLE_COUNT || !s.writable[n]) return ZOR_NOT_AVAILABLE;
      s.variables[n].clear();
      return 0;
    }
    case ZOR_WAIT_EVENT:
      return wait_event(host, f->arg[0].dword);
    default:
      return 0;
  }
}

uint16_t host_services::read_key(Host& host, uint16_t* key) {
  state& s = *host.s_;
  run_due(host);
  if (!key) return ZOR_NO_KEY;
  if (!s.keys.empty()) {
    *key = s.keys.front();
    s.keys.pop_front();
    progress(s);
    return 0;
  }
  if (s.watchdog_tripped) {
    *key = s.watchdog_next_enter ? ZOR_KEY_ENTER : ZOR_KEY_CANCEL;
    s.watchdog_next_enter = !s.watchdog_next_enter;
    return 0;
  }
  return ZOR_NO_KEY;
}

// A message is delivered as it was queued, cut to the buffer's size: kind,
// a zero, the text's length and the text, with no zero after the text.
uint16_t host_services::receive_message(state& s, uint8_t* buffer, uint16_t size) {
  if (s.messages.empty() || !buffer) return 1;
  const std::vector<uint8_t>& message = s.messages.front();
  // An empty raw message has no bytes at all (and data() may be null).
  std::size_t count = std::min<std::size_t>(size, message.size());
  if (count > 0) std::memcpy(buffer, message.data(), count);
  s.messages.pop_front();
  progress(s);
  return 0;
}

uint16_t host_services::wait_event(Host& host, uint32_t ms) {
  state& s = *host.s_;
  run_due(host);
  auto input_waiting = [&] { return !s.keys.empty() || !s.messages.empty(); };
  if (input_waiting()) return 0;

  if (s.clock.kind() == clock_kind::virtual_clock) {
    uint64_t now = s.clock.now_ms();
    uint64_t until = now + (ms ? ms : 1);  // a wait of 0 lets a millisecond pass
    if (!s.schedule.empty() && s.schedule.begin()->first <= until) until = s.schedule.begin()->first;
    s.clock.advance(until - now);
    run_due(host);
    return 0;
  }

  if (host.on_wait) {
    host.on_wait(ms);
    run_due(host);
    return 0;
  }
  uint64_t deadline = s.clock.now_ms() + ms;
  while (!input_waiting()) {
    uint64_t now = s.clock.now_ms();
    if (now >= deadline) break;
    uint64_t step = std::min<uint64_t>(deadline - now, 10);
    if (!s.schedule.empty())
      step = std::min<uint64_t>(step, s.schedule.begin()->first > now ? s.schedule.begin()->first - now : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    run_due(host);
  }
  return 0;
}

// A variable that does not exist reads as an empty text, so a caller that
// does not test the answer never sees what its buffer held before.
uint16_t host_services::get_variable(state& s, uint16_t number, char* buffer) {
  if (!buffer) return ZOR_NOT_AVAILABLE;
  if (number >= VARIABLE_COUNT) {
    buffer[0] = '\0';
    return ZOR_NOT_AVAILABLE;
  }
  const std::string& text = s.variables[number];
  std::size_t n = std::min<std::size_t>(text.size(), ZOR_VARIABLE_CAPACITY);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

uint16_t host_services::append_variable(state& s, uint16_t number, const char* text) {
  if (number >= VARIABLE_COUNT || !s.writable[number] || !text) return ZOR_NOT_AVAILABLE;
  std::string& variable = s.variables[number];
  // Reads no further than one character past what the variable could take.
  std::size_t length = strnlen(text, ZOR_VARIABLE_CAPACITY + 1);
  if (variable.size() + length > ZOR_VARIABLE_CAPACITY) return ZOR_TOO_LONG;
  variable.append(text, length);
  return 0;
}

// Kind '3': the value must be present; any other kind (the modules pass
// '2'): it must be absent.
uint16_t host_services::verify_value(state& s, const char* file, uint8_t kind, const char* value) {
  if (!file || !value) return ZOR_VERIFY_NO_FILE;
  bool present = false;
  if (s.files.find(file, std::string_view(value, strnlen(value, 4096)), present) !=
      load_status::loaded)
    return ZOR_VERIFY_NO_FILE;
  return present == (kind == '3') ? ZOR_VERIFY_VALID : ZOR_VERIFY_NOT_VALID;
}

uint16_t host_services::load_file(state& s, const char* name, const char** image, uint32_t* size) {
  if (!name || !image || !size) return ZOR_LOAD_REFUSED;
  switch (s.files.load(name, image, size)) {
    case load_status::loaded: return ZOR_LOAD_DONE;
    case load_status::unavailable: return ZOR_LOAD_UNREADABLE;
    case load_status::refused: return ZOR_LOAD_REFUSED;
  }
  return ZOR_LOAD_UNREADABLE;
}

}  // namespace zor::host
