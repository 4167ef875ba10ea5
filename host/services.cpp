// The numbered services, as a module calls them through Host::service: one
// table with a row per service (number, name, argument kinds, whether it
// polls, handler). A new service is one handler and one row.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "host_state.h"

namespace zor::host {

namespace {

template <typename T>
T* address(const zor_frame& frame, int k) {
  return static_cast<T*>(frame.arg[k].addr);
}

}  // namespace

struct host_services {
  using state = Host::state;
  using handler = uint16_t (*)(Host& host, state& s, zor_frame& f);
  // A call's entry on the common path: the poll counted and the answer
  // stored, with the row's handler inlined.
  using entry = void (*)(Host& host, state& s, zor_frame& f);
  // Argument kinds, one letter a slot in slot order, as the record keeps
  // them: b byte, w word, d dword, a address (not kept, recorded as 0).
  struct row {
    uint16_t number;
    const char* name;
    const char* kinds;
    bool polls;  // a call a waiting loop makes again and again: the watchdog counts it
    handler serve;
  };

  // The path of a call nobody records, forces or watches: the row, the
  // watchdog's count of polls and the handler; defined here so that it is
  // inlined into Host::service.
  static void serve(Host& host, uint16_t number, zor_frame& frame) {
    state& s = *host.s_;
    const entry e = entry_of(number);
    if (s.kept || host.on_service || !e) return serve_kept(host, s, row_of(number), number, frame);
    e(host, s, frame);
  }
  template <std::size_t I>
  static void entry_for(Host& host, state& s, zor_frame& f);
  static entry entry_of(uint16_t number);
  static const row* row_of(uint16_t number);
  static void serve_kept(Host& host, state& s, const row* r, uint16_t number, zor_frame& frame);

  static service_call record_of(const state& s, const row* r, uint16_t number, const zor_frame& f);
  static const forced_answer* forced(state& s, uint16_t number);

  // Scheduled actions that are due run before a service looks at its queues.
  // The clock is read out of line, only while an action is scheduled: a
  // poll with nothing scheduled then makes no call and saves no registers.
  static void run_due(Host& host, state& s) {
    if (s.next_due_ms != NEVER) [[unlikely]] run_due_by_clock(host, s);
  }
  [[gnu::noinline]] static void run_due_by_clock(Host& host, state& s) {
    if (s.next_due_ms <= s.clock.now_ms()) run_scheduled(host, s);
  }
  [[gnu::cold]] static void run_scheduled(Host& host, state& s);
  // The watchdog counts polls and compares the clock's number of
  // milliseconds with its deadline; its words are formatted only when it
  // fires, and once it has fired both limits stand at never. The clock is
  // read out of line, as in run_due.
  static void poll(Host& host, state& s) {
    if (++s.polls_since_progress >= s.poll_limit || s.deadline_ms != NEVER) [[unlikely]]
      poll_by_clock(host, s);
  }
  [[gnu::noinline]] static void poll_by_clock(Host& host, state& s) {
    if (s.polls_since_progress >= s.poll_limit || s.clock.now_ms() >= s.deadline_ms)
      fire_watchdog(host, s);
  }
  [[gnu::cold]] static void fire_watchdog(Host& host, state& s);
  static void progress(state& s);

  // The handlers, in service-number order; the three that waiting loops
  // call most are inlined into their entries.
  [[gnu::always_inline]] inline static uint16_t read_key(Host& host, state& s, zor_frame& f);
  static uint16_t date_text_of(Host& host, state& s, zor_frame& f);
  static uint16_t time_text_of(Host& host, state& s, zor_frame& f);
  static uint16_t set_signal(Host& host, state& s, zor_frame& f);
  [[gnu::always_inline]] inline static uint16_t message_pending(Host& host, state& s, zor_frame& f);
  static uint16_t receive_message(Host& host, state& s, zor_frame& f);
  static uint16_t emit_signal(Host& host, state& s, zor_frame& f);
  static uint16_t clear_screen(Host& host, state& s, zor_frame& f);
  static uint16_t get_cursor(Host& host, state& s, zor_frame& f);
  static uint16_t save_screen(Host& host, state& s, zor_frame& f);
  static uint16_t set_cursor(Host& host, state& s, zor_frame& f);
  static uint16_t set_cursor_shape(Host& host, state& s, zor_frame& f);
  static uint16_t restore_screen(Host& host, state& s, zor_frame& f);
  static uint16_t write_text(Host& host, state& s, zor_frame& f);
  static uint16_t write_text_attr(Host& host, state& s, zor_frame& f);
  static uint16_t write_repeated(Host& host, state& s, zor_frame& f);
  [[gnu::always_inline]] inline static uint16_t yield_to_host(Host& host, state& s, zor_frame& f);
  static uint16_t verify_value(Host& host, state& s, zor_frame& f);
  static uint16_t verify(Host& host, state& s, const char* file, std::string_view value, uint8_t kind,
                         Host::verify_source& source);
  static uint16_t get_variable(Host& host, state& s, zor_frame& f);
  static uint16_t load_file(Host& host, state& s, zor_frame& f);
  static uint16_t append_variable(Host& host, state& s, zor_frame& f);
  static uint16_t set_message_mode(Host& host, state& s, zor_frame& f);
  static uint16_t clear_variable(Host& host, state& s, zor_frame& f);
  static uint16_t wait_event(Host& host, state& s, zor_frame& f);

  // A file that did not load, told to the front end once per name.
  [[gnu::cold]] static void tell_file_problem(Host& host, state& s, const char* name);

  static uint16_t clock_text(state& s, zor_frame& f, bool (*text_of)(uint8_t, const civil_time&, char (&)[16]));
};

namespace {

using row = host_services::row;
using hs = host_services;

constexpr bool POLLS = true;

constexpr row SERVICES[] = {
    {ZOR_READ_KEY, "ReadKey", "a", POLLS, hs::read_key},
    {ZOR_GET_DATE_TEXT, "GetDateText", "baa", false, hs::date_text_of},
    {ZOR_GET_TIME_TEXT, "GetTimeText", "baa", false, hs::time_text_of},
    {ZOR_SET_SIGNAL, "SetSignal", "bb", false, hs::set_signal},
    {ZOR_MESSAGE_PENDING, "MessagePending", "a", POLLS, hs::message_pending},
    {ZOR_RECEIVE_MESSAGE, "ReceiveMessage", "aw", false, hs::receive_message},
    {ZOR_EMIT_SIGNAL, "EmitSignal", "bbw", false, hs::emit_signal},
    {ZOR_CLEAR_SCREEN, "ClearScreen", "", false, hs::clear_screen},
    {ZOR_GET_CURSOR, "GetCursor", "aa", false, hs::get_cursor},
    {ZOR_SAVE_SCREEN, "SaveScreen", "awbbaw", false, hs::save_screen},
    {ZOR_SET_CURSOR, "SetCursor", "bb", false, hs::set_cursor},
    {ZOR_SET_CURSOR_SHAPE, "SetCursorShape", "b", false, hs::set_cursor_shape},
    {ZOR_RESTORE_SCREEN, "RestoreScreen", "awbbaw", false, hs::restore_screen},
    {ZOR_WRITE_TEXT, "WriteText", "awbbab", false, hs::write_text},
    {ZOR_WRITE_TEXT_ATTR, "WriteTextAttr", "awbbbab", false, hs::write_text_attr},
    {ZOR_WRITE_REPEATED, "WriteRepeated", "bbbwaw", false, hs::write_repeated},
    {ZOR_YIELD_TO_HOST, "YieldToHost", "d", POLLS, hs::yield_to_host},
    {ZOR_VERIFY_VALUE, "VerifyValue", "aba", false, hs::verify_value},
    {ZOR_GET_VARIABLE, "GetVariable", "wa", false, hs::get_variable},
    {ZOR_LOAD_FILE, "LoadFile", "aaa", false, hs::load_file},
    {ZOR_APPEND_VARIABLE, "AppendVariable", "wa", false, hs::append_variable},
    {ZOR_SET_MESSAGE_MODE, "SetMessageMode", "w", false, hs::set_message_mode},
    {ZOR_CLEAR_VARIABLE, "ClearVariable", "w", false, hs::clear_variable},
    {ZOR_WAIT_EVENT, "WaitEvent", "d", POLLS, hs::wait_event},
};

// The rows and their entries by number, so that a call finds either with
// one load.
constexpr std::size_t NUMBERS = 64;
constexpr auto BY_NUMBER = [] {
  std::array<const row*, NUMBERS> index{};
  for (const row& r : SERVICES) index[r.number] = &r;
  return index;
}();
constexpr auto ENTRIES = []<std::size_t... I>(std::index_sequence<I...>) {
  std::array<host_services::entry, NUMBERS> index{};
  ((index[SERVICES[I].number] = &host_services::entry_for<I>), ...);
  return index;
}(std::make_index_sequence<std::size(SERVICES)>{});
static_assert([] {
  for (const row& r : SERVICES)
    if (r.number >= NUMBERS || std::char_traits<char>::length(r.kinds) > 8) return false;
  return true;
}());

}  // namespace

void Host::service(void* host, uint16_t number, zor_frame* frame) {
  if (!host || !frame) return;
  host_services::serve(*static_cast<Host*>(host), number, *frame);
}

template <std::size_t I>
void host_services::entry_for(Host& host, state& s, zor_frame& f) {
  constexpr row r = SERVICES[I];
  if constexpr (r.polls) poll(host, s);
  f.result = r.serve(host, s, f);
}

inline host_services::entry host_services::entry_of(uint16_t number) {
  return number < NUMBERS ? ENTRIES[number] : nullptr;
}

inline const host_services::row* host_services::row_of(uint16_t number) {
  return number < NUMBERS ? BY_NUMBER[number] : nullptr;
}

// A call that is recorded, may be forced or is watched by a front end, or a
// number that is no service: the record is taken before the call and
// completed with its answer, and the front end is told after it.
void host_services::serve_kept(Host& host, state& s, const row* r, uint16_t number,
                               zor_frame& frame) {
  service_call call{};
  if (s.recording) call = record_of(s, r, number, frame);
  if (r && r->polls) poll(host, s);
  const forced_answer* force = forced(s, number);
  // Once the watchdog has fired it overrides forced answers of the two
  // services that end waits, so that no wait can outlast it.
  if (force && !(s.watchdog_tripped && (number == ZOR_READ_KEY || number == ZOR_YIELD_TO_HOST))) {
    frame.result = force->answer;
  } else {
    frame.result = r ? r->serve(host, s, frame) : 0;
  }
  if (s.recording) {
    call.result = frame.result;
    ++s.counts[number];
    s.calls.push_back(call);
  }
  if (host.on_service) host.on_service(service_view{number, r ? r->name : "", r && r->polls, frame});
}

// A number that is not a service keeps every slot's dword as it stands.
service_call host_services::record_of(const state& s, const row* r, uint16_t number,
                                      const zor_frame& f) {
  service_call call{number, {}, 0, s.clock.now_ms()};
  for (int k = 0; k < 8; ++k) {
    const char kind = r ? r->kinds[k] : 'd';
    if (kind == '\0') break;
    switch (kind) {
      case 'b': call.arg[k] = f.arg[k].byte; break;
      case 'w': call.arg[k] = f.arg[k].word; break;
      case 'd': call.arg[k] = f.arg[k].dword; break;
      default: break;  // an address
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

void host_services::run_scheduled(Host& host, state& s) {
  while (!s.schedule.empty() && s.schedule.begin()->first <= s.clock.now_ms()) {
    auto due = s.schedule.extract(s.schedule.begin());
    due.mapped()(host);
  }
  s.next_due_ms = s.schedule.empty() ? NEVER : s.schedule.begin()->first;
}

void host_services::fire_watchdog(Host& host, state& s) {
  const uint64_t waited = s.clock.now_ms() - s.progress_ms;
  s.watchdog_tripped = s.watchdog_fired = true;
  s.watchdog_next_enter = false;
  s.poll_limit = s.deadline_ms = NEVER;
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                "watchdog: no key or message delivered for %llu ms in %llu polls; "
                "the request is told to stop",
                static_cast<unsigned long long>(waited),
                static_cast<unsigned long long>(s.polls_since_progress));
  std::string what = numbers;
  // Input was there but the module did not take it: say so, or the words
  // would blame the operator.
  if (const std::string unread = host.unread_input(); !unread.empty())
    what += "; input queued but not taken: " + unread;
  if (host.on_watchdog) {
    host.on_watchdog(what);
  } else {
    std::fprintf(stderr, "zorhost: %s\n", what.c_str());
  }
}

void host_services::progress(state& s) {
  ++s.input_epoch;
  s.polls_since_progress = 0;
  s.watchdog_tripped = false;
  s.arm_watchdog();
}

uint16_t host_services::read_key(Host& host, state& s, zor_frame& f) {
  run_due(host, s);
  auto* key = address<uint16_t>(f, 0);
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

uint16_t host_services::clock_text(state& s, zor_frame& f,
                                   bool (*text_of)(uint8_t, const civil_time&, char (&)[16])) {
  char text[16];
  const bool known = text_of(f.arg[0].byte, s.clock.civil(), text);
  if (char* buffer = address<char>(f, 1)) std::memcpy(buffer, text, std::strlen(text) + 1);
  return known ? 0 : 1;
}

uint16_t host_services::date_text_of(Host&, state& s, zor_frame& f) { return clock_text(s, f, date_text); }
uint16_t host_services::time_text_of(Host&, state& s, zor_frame& f) { return clock_text(s, f, time_text); }

uint16_t host_services::set_signal(Host&, state&, zor_frame&) { return 0; }

uint16_t host_services::message_pending(Host& host, state& s, zor_frame& f) {
  run_due(host, s);
  const uint16_t pending = s.messages.empty() ? 0 : 1;
  if (auto* flag = address<uint16_t>(f, 0)) *flag = pending;
  return pending;
}

// A message is delivered as it was queued, cut to the buffer's size: kind,
// a zero, the text's length and the text, with no zero after the text.
uint16_t host_services::receive_message(Host&, state& s, zor_frame& f) {
  auto* buffer = address<uint8_t>(f, 0);
  if (s.messages.empty() || !buffer) return 1;
  const std::vector<uint8_t>& message = s.messages.front();
  // An empty raw message has no bytes at all (and data() may be null).
  const std::size_t count = std::min<std::size_t>(f.arg[1].word, message.size());
  if (count > 0) std::memcpy(buffer, message.data(), count);
  s.messages.pop_front();
  progress(s);
  return 0;
}

uint16_t host_services::emit_signal(Host& host, state& s, zor_frame&) {
  ++s.signal_count;
  if (host.on_signal) host.on_signal();
  return 0;
}

uint16_t host_services::clear_screen(Host&, state& s, zor_frame&) {
  s.display.clear();
  return 0;
}

uint16_t host_services::get_cursor(Host&, state& s, zor_frame& f) {
  if (auto* row = address<uint8_t>(f, 0)) *row = uint8_t(s.display.cursor_row);
  if (auto* col = address<uint8_t>(f, 1)) *col = uint8_t(s.display.cursor_col);
  return 0;
}

uint16_t host_services::save_screen(Host&, state& s, zor_frame& f) {
  if (auto* buffer = address<uint8_t>(f, 0))
    s.display.save(buffer, f.arg[1].word, f.arg[2].byte, f.arg[3].byte);
  return 0;
}

uint16_t host_services::set_cursor(Host&, state& s, zor_frame& f) {
  s.display.cursor_row = std::min<int>(f.arg[0].byte, SCREEN_ROWS - 1);
  s.display.cursor_col = std::min<int>(f.arg[1].byte, SCREEN_COLS - 1);
  return 0;
}

uint16_t host_services::set_cursor_shape(Host&, state& s, zor_frame& f) {
  s.display.cursor_shape = f.arg[0].byte;
  return 0;
}

uint16_t host_services::restore_screen(Host&, state& s, zor_frame& f) {
  if (auto* buffer = address<const uint8_t>(f, 0))
    s.display.restore(buffer, f.arg[1].word, f.arg[2].byte, f.arg[3].byte);
  return 0;
}

uint16_t host_services::write_text(Host&, state& s, zor_frame& f) {
  if (auto* text = address<const char>(f, 0))
    s.display.write(text, f.arg[1].word, f.arg[2].byte, f.arg[3].byte, f.arg[5].byte == 1 ? 2 : 0);
  return 0;
}

uint16_t host_services::write_text_attr(Host&, state& s, zor_frame& f) {
  if (auto* text = address<const char>(f, 0))
    s.display.write(text, f.arg[1].word, f.arg[2].byte, f.arg[3].byte,
                    f.arg[6].byte == 1 ? 2 : f.arg[4].byte ? 1 : 0);
  return 0;
}

uint16_t host_services::write_repeated(Host&, state& s, zor_frame& f) {
  s.display.write_repeated(char(f.arg[2].byte), f.arg[3].word, f.arg[0].byte, f.arg[1].byte);
  return 0;
}

uint16_t host_services::yield_to_host(Host& host, state& s, zor_frame&) {
  run_due(host, s);
  return s.stop || s.watchdog_tripped ? 1 : 0;
}

// Kind '3': the value must be present; any other kind (the modules pass
// '2'): it must be absent. A verifier of the name (a store) answers before
// the file lookup.
void host_services::tell_file_problem(Host& host, state& s, const char* name) {
  if (!host.on_file_problem) return;
  const std::string shown(name, strnlen(name, 256));
  if (!s.files_told.insert(shown).second) return;
  host.on_file_problem(shown, s.files.problem(name));
}

uint16_t host_services::verify(Host& host, state& s, const char* file, std::string_view value,
                              uint8_t kind, Host::verify_source& source) {
  const bool must_be_present = kind == '3';
  bool present = false;
  const auto it = s.verifiers.empty() ? s.verifiers.end()
                                      : s.verifiers.find(std::string_view(file, strnlen(file, 4096)));
  if (it != s.verifiers.end()) {
    source = it->second.source;
    switch (it->second.answer(value, static_cast<char>(kind))) {
      case Host::verify_answer::present: present = true; break;
      case Host::verify_answer::absent: break;
      case Host::verify_answer::unavailable: return ZOR_VERIFY_NO_FILE;
      case Host::verify_answer::timed_out: return ZOR_VERIFY_UNANSWERED;
    }
  } else if (s.files.find(file, value, present) != load_status::loaded) {
    tell_file_problem(host, s, file);
    return ZOR_VERIFY_NO_FILE;
  }
  return present == must_be_present ? ZOR_VERIFY_VALID : ZOR_VERIFY_NOT_VALID;
}

uint16_t host_services::verify_value(Host& host, state& s, zor_frame& f) {
  const char* file = address<const char>(f, 0);
  const char* value = address<const char>(f, 2);
  if (!file || !value) return ZOR_VERIFY_NO_FILE;
  const std::string_view text(value, strnlen(value, 4096));
  Host::verify_source source = Host::verify_source::file;
  if (!host.on_verified) return verify(host, s, file, text, f.arg[1].byte, source);
  const auto start = std::chrono::steady_clock::now();
  const uint16_t answer = verify(host, s, file, text, f.arg[1].byte, source);
  host.on_verified(source, answer, std::chrono::steady_clock::now() - start);
  return answer;
}

// A variable that does not exist reads as an empty text, so a caller that
// does not test the answer never sees what its buffer held before.
uint16_t host_services::get_variable(Host&, state& s, zor_frame& f) {
  const uint16_t number = f.arg[0].word;
  char* buffer = address<char>(f, 1);
  if (!buffer) return ZOR_NOT_AVAILABLE;
  if (number >= VARIABLE_COUNT) {
    buffer[0] = '\0';
    return ZOR_NOT_AVAILABLE;
  }
  const std::string& text = s.variables[number];
  const std::size_t n = std::min<std::size_t>(text.size(), ZOR_VARIABLE_CAPACITY);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

uint16_t host_services::load_file(Host& host, state& s, zor_frame& f) {
  const char* name = address<const char>(f, 0);
  auto* image = address<const char*>(f, 1);
  auto* size = address<uint32_t>(f, 2);
  if (!name || !image || !size) return ZOR_LOAD_REFUSED;
  const load_status status = s.files.load(name, image, size);
  if (status == load_status::loaded) return ZOR_LOAD_DONE;
  tell_file_problem(host, s, name);
  return status == load_status::refused ? ZOR_LOAD_REFUSED : ZOR_LOAD_UNREADABLE;
}

uint16_t host_services::append_variable(Host&, state& s, zor_frame& f) {
  const uint16_t number = f.arg[0].word;
  const char* text = address<const char>(f, 1);
  if (number >= VARIABLE_COUNT || !s.writable[number] || !text) return ZOR_NOT_AVAILABLE;
  std::string& variable = s.variables[number];
  // Reads no further than one character past what the variable could take.
  const std::size_t length = strnlen(text, ZOR_VARIABLE_CAPACITY + 1);
  if (variable.size() + length > ZOR_VARIABLE_CAPACITY) return ZOR_TOO_LONG;
  variable.append(text, length);
  return 0;
}

uint16_t host_services::set_message_mode(Host&, state& s, zor_frame& f) {
  s.message_mode = f.arg[0].word;
  return 0;
}

uint16_t host_services::clear_variable(Host&, state& s, zor_frame& f) {
  const uint16_t n = f.arg[0].word;
  if (n >= VARIABLE_COUNT || !s.writable[n]) return ZOR_NOT_AVAILABLE;
  s.variables[n].clear();
  return 0;
}

uint16_t host_services::wait_event(Host& host, state& s, zor_frame& f) {
  const uint32_t ms = f.arg[0].dword;
  if (host.on_idle) host.on_idle();
  run_due(host, s);
  if (s.fresh_input()) {
    s.announced_epoch = s.input_epoch;
    return 0;
  }

  if (s.clock.kind() == clock_kind::virtual_clock) {
    const uint64_t now = s.clock.now_ms();
    uint64_t until = now + (ms ? ms : 1);  // a wait of 0 lets a millisecond pass
    if (!s.schedule.empty() && s.schedule.begin()->first <= until) until = s.schedule.begin()->first;
    s.clock.advance(until - now);
    run_due(host, s);
    return 0;
  }

  if (host.on_wait) {
    host.on_wait(ms);
    run_due(host, s);
    return 0;
  }
  const uint64_t deadline = s.clock.now_ms() + ms;
  while (!s.fresh_input()) {
    const uint64_t now = s.clock.now_ms();
    if (now >= deadline) break;
    uint64_t step = std::min<uint64_t>(deadline - now, 10);
    if (!s.schedule.empty())
      step = std::min<uint64_t>(step, s.schedule.begin()->first > now ? s.schedule.begin()->first - now : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    run_due(host, s);
  }
  return 0;
}

}  // namespace zor::host
