/*
 * Plays a list of events into the host by scheduling one callback per event on its clock. A
 * callback either delivers input or compares the host's state with an expectation, and adds
 * mismatches to failures_ as text. start comes first and finish after the script has ended, to
 * settle what never fired. The callbacks hold `this` and an index into events_, so the player must
 * stay in place while the host may still run them.
 */
#include "event_player.h"

#include <cstdio>

#include "input_path.h"
#include "screen_text.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Two texts one above the other, with a caret under the first difference.
std::string diff(const std::string& expected, const std::string& actual) {
  // Counts from 0: "ABC" against "ABD" gives 2. If one text is the start of the other, the caret
  // stands just past the shorter one.
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  std::string shown;
  // One character is shown for each one read, so the caret stays aligned even under unprintable
  // bytes.
  for (char c : actual) shown += display_char(c);
  // Both texts start after a 12-character label, so the caret line does too.
  const std::string label(12, ' ');
  return "\n  expected |" + expected + "|\n  actual   |" + shown + "|\n" + label +
         std::string(at, ' ') + "^ column " + std::to_string(at);
}

bool is_expectation(const event& e) {
  return e.what == event::kind::expect_row || e.what == event::kind::expect_cursor ||
         e.what == event::kind::expect_variable;
}

}  // namespace

// fired_ is sized from the member events_, which is declared before it and so already filled; the
// parameter has been moved from by then.
event_player::event_player(session& s, std::filesystem::path file, std::vector<event> events)
    : s_(s), file_(std::move(file)), events_(std::move(events)), fired_(events_.size(), false) {}

void event_player::start() {
  base_ = s_.host.now_ms();
  for (size_t i = 0; i < events_.size(); ++i) {
    s_.host.schedule(base_ + events_[i].at_ms, [this, i](host::Host& h) {
      // Marked before the event is handled, so that finish passes over it.
      fired_[i] = true;
      ++fired_count_;
      last_ = end_of_file{events_[i].line, h.now_ms()};
      if (is_expectation(events_[i])) {
        check(events_[i]);
      } else {
        deliver(events_[i]);
      }
    });
  }
}

void event_player::finish() {
  for (size_t i = 0; i < events_.size(); ++i) {
    if (fired_[i]) continue;
    fired_[i] = true;
    // An expectation can still be checked against the state the script left behind, whereas input
    // has no one left to take it and counts as a failure. fired_count_ is not raised here, so
    // used_up speaks only of events played on the clock.
    if (is_expectation(events_[i])) {
      check(events_[i]);
    } else {
      failures_.push_back(where(events_[i]) + ": '" + events_[i].written +
                          "' was never delivered: the script ended first");
    }
  }
  if (s_.host.key_waiting() || s_.host.message_waiting()) {
    // Without an events file only the script can have queued it.
    failures_.push_back(file_.empty() ? std::string("the script ended with operator input left unread "
                                                    "that it queued itself with zor.key, zor.type "
                                                    "or zor.scan (the run has no events file)")
                                      : file_.string() +
                                            ": the script ended with operator input left unread");
  }
}

void event_player::deliver(event& e) {
  host::Host& h = s_.host;
  // WaitEvent wakes for keys and messages, not for a variable that got
  // text: a wake-up a millisecond later lets a waiting module look.
  auto wake = [&h] { h.schedule(h.now_ms() + 1, [](host::Host&) {}); };
  switch (e.what) {
    case event::kind::keys:
      for (uint16_t k : e.keys) h.push_key(k);
      break;
    case event::kind::text:
      h.push_text(e.text);
      break;
    case event::kind::message:
      // The session's input path must be set by the time a message event fires; the pointer starts
      // out null.
      s_.input->scan(e.text, scan_text::utf8, e.message_kind);
      if (s_.scan_variable) wake();
      break;
    case event::kind::stop:
      h.request_stop();
      break;
    case event::kind::set_clock:
      h.set_time(e.clock);
      break;
    case event::kind::set_variable:
      // `set 5` without a text arrives here as an empty text and clears the variable.
      if (e.text.empty()) {
        h.clear_variable(e.number);
      } else {
        h.set_variable(e.number, e.text);
      }
      wake();
      break;
    default:
      break;
  }
}

void event_player::check(const event& e) {
  const host::Host& h = s_.host;
  char when[32];
  std::snprintf(when, sizeof when, " (at %.3f s)", static_cast<double>(h.now_ms()) / 1000.0);
  switch (e.what) {
    case event::kind::expect_row: {
      std::string actual = h.row_text(e.number);
      // Only the verdict ignores trailing blanks; the texts go to diff untrimmed. A variable, by
      // contrast, must match exactly.
      if (trim_right(actual) != trim_right(e.text)) {
        failures_.push_back(where(e) + ": row " + std::to_string(e.number) + " differs" + when +
                            diff(e.text, actual));
      }
      break;
    }
    case event::kind::expect_variable: {
      std::string actual = h.variable(e.number);
      if (actual != e.text) {
        failures_.push_back(where(e) + ": variable " + std::to_string(e.number) + " differs" +
                            when + diff(e.text, actual));
      }
      break;
    }
    case event::kind::expect_cursor: {
      // The shape counts only as zero or not zero, so an expected 4 matches an actual 1. Without
      // an expected shape just the position is compared.
      bool same = h.cursor_row() == e.number && h.cursor_col() == e.col &&
                  (!e.shape || (*e.shape != 0) == (h.cursor_shape() != 0));
      if (!same) {
        auto shape = [](int s) { return s ? " shown" : " hidden"; };
        failures_.push_back(where(e) + ": cursor differs" + when + "\n  expected " +
                            std::to_string(e.number) + "," + std::to_string(e.col) +
                            (e.shape ? shape(*e.shape) : "") + "\n  actual   " +
                            std::to_string(h.cursor_row()) + "," + std::to_string(h.cursor_col()) +
                            shape(h.cursor_shape()));
      }
      break;
    }
    default:
      break;
  }
}

std::optional<event_player::end_of_file> event_player::used_up() const {
  // An empty list never counts as used up, as there is no last event to report.
  if (fired_count_ < events_.size() || events_.empty()) return std::nullopt;
  return last_;
}

std::optional<uint64_t> event_player::last_due() const {
  if (events_.empty()) return std::nullopt;
  // The last event is also the latest, because read_events gives out times that never go down.
  // Before start the base is still 0.
  return base_ + events_.back().at_ms;
}

std::string event_player::where(const event& e) const {
  return file_.string() + ":" + std::to_string(e.line);
}

}  // namespace zor::zorhost
