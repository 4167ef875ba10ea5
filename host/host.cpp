/*
 * Gives callers access to one state object, created by the constructor, that holds the screen,
 * queued input, clock, variables, files, verifiers and the record of service calls. Pushed keys
 * and messages go into queues and advance input_epoch, which marks that input has arrived. Changes
 * to recording or to forced answers end in keep_calls, and changes to the watchdog end in
 * arm_watchdog, so a new setter for either must do the same.
 */
#include "host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gs1_checks.h"
#include "host_state.h"

namespace zor::host {

Host::Host(clock_kind clock) : s_(std::make_unique<state>(clock)) {
  for (bool& w : s_->writable) w = true;
  if (clock == clock_kind::real) set_watchdog(0, 0);
  set_verifier(GS1_CHECK_FILE, gs1_check_verifier(), verify_source::check);
  // This verifier refers to the clock inside the state, so the state must not be replaced while
  // the verifier is registered.
  set_verifier(GS1_DATE_FILE, gs1_date_verifier(s_->clock), verify_source::check);
}

Host::~Host() = default;

const cell& Host::at(int row, int col) const { return s_->display.at(row, col); }

std::string Host::row_text(int row) const {
  std::string text;
  for (int col = 0; col < SCREEN_COLS; ++col) text += s_->display.at(row, col).character;
  return text;
}

int Host::cursor_row() const { return s_->display.cursor_row; }
int Host::cursor_col() const { return s_->display.cursor_col; }
int Host::cursor_shape() const { return s_->display.cursor_shape; }
void Host::clear_screen() { s_->display.clear(); }

void Host::push_key(uint16_t code) {
  s_->keys.push_back(code);
  ++s_->input_epoch;
}

void Host::push_text(const std::string& text) {
  // The cast keeps bytes above 0x7F positive: where char is signed, 0xE9 would otherwise be queued
  // as key 0xFFE9. The epoch moves once for the whole text, even an empty one.
  for (char c : text) s_->keys.push_back(static_cast<unsigned char>(c));
  ++s_->input_epoch;
}

void Host::push_message(int8_t kind, const std::string& text) {
  // Longer text is cut without notice. The length goes into a single byte, so the limit must stay
  // within 255. Kind 1 with "OK" is queued as 01 00 02 4F 4B.
  std::size_t length = std::min(text.size(), std::size_t{ZOR_MESSAGE_TEXT_MAX});
  std::vector<uint8_t> bytes{uint8_t(kind), 0, uint8_t(length)};
  bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
  s_->messages.push_back(std::move(bytes));
  ++s_->input_epoch;
}

// The bytes are queued as given, so a message may be shorter than its three-byte header or carry a
// length that does not match; readers of the queue must allow for that.
void Host::push_raw_message(const std::vector<uint8_t>& bytes) {
  s_->messages.push_back(bytes);
  ++s_->input_epoch;
}
bool Host::key_waiting() const { return !s_->keys.empty(); }
bool Host::message_waiting() const { return !s_->messages.empty(); }

std::string Host::unread_input() const {
  const auto plural = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  // Stays empty when nothing is queued. Two keys and one message "OK" give: 2 keys and 1 device
  // message, 'OK'.
  std::string words;
  if (!s_->keys.empty()) words = plural(s_->keys.size(), "key");
  if (!s_->messages.empty()) {
    if (!words.empty()) words += " and ";
    words += plural(s_->messages.size(), "device message");
    // The first message's text (after kind, unused and length bytes), cut
    // short, with bytes a terminal would not show as escapes.
    const std::vector<uint8_t>& first = s_->messages.front();
    std::string text;
    // Testing the size first lets a message shorter than its header yield empty text. The length
    // byte is not consulted.
    for (std::size_t i = 3; i < first.size() && i < 3 + 40; ++i) {
      const uint8_t c = first[i];
      // Room for a backslash, x, two hex digits and the NUL. A backslash in the text is escaped
      // too, so it cannot be mistaken for the start of an escape.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, char(c)) : std::string(escape);
    }
    if (first.size() > 3 + 40) text += "...";
    words += s_->messages.size() == 1 ? ", '" : ", the first '";
    words += text + "'";
  }
  return words;
}

bool Host::set_time(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  if (year < 1 || year > 9999) return false;  // beyond what a calendar year holds here
  year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                      std::chrono::day{unsigned(day)}};
  // An impossible moment is refused rather than turned into some other one.
  if (month < 1 || day < 1 || !date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return false;
  s_->clock.set(civil_time{year, month, day, hour, minute, second});
  return true;
}

uint64_t Host::now_ms() const { return s_->clock.now_ms(); }

void Host::schedule(uint64_t at_ms, std::function<void(Host&)> action) {
  s_->schedule.emplace(at_ms, std::move(action));
  // Keeps the earliest due time at hand without a search of the schedule. An action due sooner
  // lowers it; a later one leaves it alone.
  s_->next_due_ms = std::min(s_->next_due_ms, at_ms);
}

std::string Host::variable(int number) const {
  // A number out of range reads the same as an empty variable.
  return number >= 0 && number < VARIABLE_COUNT ? s_->variables[number] : std::string();
}

void Host::set_variable(int number, const std::string& text) {
  // Text beyond the capacity is dropped and a number out of range is ignored. The writable flag is
  // not consulted, so the host can fill a variable marked read-only.
  if (number >= 0 && number < VARIABLE_COUNT)
    s_->variables[number] = text.substr(0, ZOR_VARIABLE_CAPACITY);
}

void Host::clear_variable(int number) {
  if (number >= 0 && number < VARIABLE_COUNT) s_->variables[number].clear();
}

void Host::set_variable_writable(int number, bool writable) {
  if (number >= 0 && number < VARIABLE_COUNT) s_->writable[number] = writable;
}

void Host::set_data_folder(const std::filesystem::path& folder) { s_->files.set_folder(folder); }
void Host::set_links_outside(bool followed) { s_->files.set_links_outside(followed); }
const std::filesystem::path& Host::data_folder() const { return s_->files.folder(); }
uint64_t Host::disk_reads() const { return s_->files.disk_reads(); }

void Host::set_verifier(const std::string& file, verifier answer, verify_source source) {
  // An empty function removes the name's verifier. Setting a name again replaces its verifier,
  // including the GS1 ones registered by the constructor.
  if (answer) {
    s_->verifiers[file] = state::named_verifier{std::move(answer), source};
  } else {
    s_->verifiers.erase(file);
  }
}

int Host::signal_count() const { return s_->signal_count; }
int Host::message_mode() const { return s_->message_mode; }

// The request stays set until clear_stop; begin_request does not reset it.
void Host::request_stop() { s_->stop = true; }
void Host::clear_stop() { s_->stop = false; }
bool Host::stop_requested() const { return s_->stop; }

// The reference is to the live record, so clear_calls empties what the caller holds.
const std::vector<service_call>& Host::calls() const { return s_->calls; }

int Host::count(uint16_t number) const {
  auto it = s_->counts.find(number);
  return it == s_->counts.end() ? 0 : it->second;
}

void Host::clear_calls() {
  s_->calls.clear();
  s_->counts.clear();
}

void Host::set_recording(bool on) {
  s_->recording = on;
  s_->keep_calls();
}

void Host::force(uint16_t number, uint16_t answer, int nth, force_mode mode) {
  // Added after earlier forces, not in place of them, even for the same service number.
  s_->forces.push_back(forced_answer{number, answer, nth, mode});
  s_->keep_calls();
}

void Host::clear_forces() {
  s_->forces.clear();
  s_->keep_calls();
}

void Host::set_watchdog(uint64_t virtual_ms, uint64_t polls) {
  s_->watchdog_ms = virtual_ms;
  s_->watchdog_polls = polls;
  s_->polls_since_progress = 0;
  // Both flags start over here, whereas begin_request resets only watchdog_tripped. That way
  // watchdog_fired still tells of a firing in an earlier request.
  s_->watchdog_fired = false;
  s_->watchdog_tripped = false;
  s_->arm_watchdog();
}

void Host::begin_request() {
  s_->polls_since_progress = 0;
  s_->watchdog_tripped = false;
  s_->arm_watchdog();
}

bool Host::watchdog_fired() const { return s_->watchdog_fired; }

}  // namespace zor::host
