/*
 * Tells scans from typing by running each key through a small state machine, and reads the text
 * form of its rule. Keys wait in held_ while they match the prefix and beyond, and body_ gathers
 * what follows it; the sequence then comes out as one scan, as a too_long event or as the typed
 * keys it was made of. Times must be fed in order, since last_ and the rule's gap decide when a
 * sequence is over.
 */
#include "wedge.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

namespace zor::zorhost {
namespace {

// The ASCII control characters by their names, 0 to 31 in order.
constexpr const char* CONTROL_NAMES[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
// The index in the table is the character's code, so a name left out would shift those after it.
static_assert(std::size(CONTROL_NAMES) == 32);

struct named_char {
  const char* name;
  char c;
};
constexpr named_char OTHER_NAMES[] = {
    {"ENTER", '\r'}, {"TAB", '\t'}, {"SPACE", ' '}, {"DEL", '\x7f'}};

// Only `a` is raised to upper case; `upper` must be in capitals already.
bool same_name(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != upper[i]) return false;
  }
  return true;
}

std::string parse_part(std::string_view part, const char* which) {
  if (part.empty()) throw std::invalid_argument(std::string("the ") + which + " is empty");
  // The whole part is tried as a name first: "GS" is the one character 29, not the letters G and
  // S.
  if (auto c = character_named(part)) return std::string(1, *c);
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(part[i]);
    // A ^ at the very end has nothing to combine with and stands for itself, so "A^" is two
    // characters.
    if (u == '^' && i + 1 < part.size()) {
      auto c = character_named(part.substr(i, 2));
      if (!c) {
        throw std::invalid_argument("\"" + std::string(part.substr(i, 2)) + "\" in the " + which +
                                    " names no character");
      }
      out += *c;
      ++i;
    } else if (u < 32 || u > 126) {
      throw std::invalid_argument(std::string("the ") + which +
                                  " holds a character that is not printable: name it (^B, STX)");
    } else {
      out += part[i];
    }
  }
  return out;
}

}  // namespace

std::optional<char> character_named(std::string_view name) {
  if (name.size() == 2 && name[0] == '^') {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
    if (c == '?') return '\x7f';
    // '@' to '_' are 64 to 95 and map to 0 to 31: ^b becomes 'B', 66 - 64 = 2, which is STX.
    if (c >= '@' && c <= '_') return static_cast<char>(c - '@');
    return std::nullopt;
  }
  for (std::size_t i = 0; i < std::size(CONTROL_NAMES); ++i) {
    if (same_name(name, CONTROL_NAMES[i])) return static_cast<char>(i);
  }
  for (const auto& n : OTHER_NAMES) {
    if (same_name(name, n.name)) return n.c;
  }
  return std::nullopt;
}

wedge_rule parse_wedge(std::string_view text) {
  const auto comma = text.find(',');
  if (comma != std::string_view::npos && text.find(',', comma + 1) != std::string_view::npos) {
    throw std::invalid_argument("give a prefix and at most one suffix, separated by a comma");
  }
  wedge_rule rule;
  rule.prefix = parse_part(text.substr(0, comma), "prefix");
  // "STX" alone leaves the suffix empty, but "STX," is refused, because parse_part takes no empty
  // part.
  if (comma != std::string_view::npos) rule.suffix = parse_part(text.substr(comma + 1), "suffix");
  return rule;
}

std::vector<wedge::event> wedge::feed(int key, time_point at) {
  std::vector<event> out;
  // Expiry comes first, so a key that arrives after the gap closes the old sequence and is then
  // judged afresh, perhaps as a new prefix.
  expire(at, out);
  step(key, at, out);
  return out;
}

std::vector<wedge::event> wedge::tick(time_point now) {
  std::vector<event> out;
  expire(now, out);
  return out;
}

wedge::time_point wedge::deadline() const {
  if (state_ == state::idle) return time_point::max();
  // A sequence ends only when more than the gap has passed, so the deadline lies one clock tick
  // beyond it; at exactly the gap tick would do nothing.
  return last_ + rule_.gap + time_point::duration(1);
}

void wedge::expire(time_point now, std::vector<event>& out) {
  if (state_ != state::idle && now - last_ > rule_.gap) end_sequence(out);
}

// The gap passed, or a key no scanner sends came, during a sequence.
void wedge::end_sequence(std::vector<event>& out) {
  // The gap ends a scan only under a rule without suffix. With one, a body that never got its
  // suffix goes out as typed keys.
  if (state_ == state::body && rule_.suffix.empty() && !body_.empty()) {
    out.push_back({event::scan, 0, body_});
  } else if (state_ != state::discarding) {
    // A prefix typed by hand, a prefix alone, or a scan too slow to be one.
    pass_on_held(out);
  }
  state_ = state::idle;
  held_.clear();
  body_.clear();
}

void wedge::pass_on_held(std::vector<event>& out) {
  for (int k : held_) out.push_back({event::typed, k, {}});
  held_.clear();
}

void wedge::step(int key, time_point at, std::vector<event>& out) {
  const bool character = key >= 0 && key <= 255;
  const char c = static_cast<char>(key);
  // Ending the sequence leaves the state idle, so the key itself goes out as typed below, after
  // the keys held before it.
  if (!character && state_ != state::idle) end_sequence(out);
  switch (state_) {
    case state::idle:
      if (character && c == rule_.prefix[0]) {
        held_.push_back(key);
        last_ = at;
        state_ = rule_.prefix.size() == 1 ? state::body : state::prefix;
      } else {
        out.push_back({event::typed, key, {}});
      }
      return;
    case state::prefix:
      // The count of held keys is also the index of the next prefix character; it stays in range
      // because a full prefix moves on to body.
      if (c == rule_.prefix[held_.size()]) {
        held_.push_back(key);
        last_ = at;
        if (held_.size() == rule_.prefix.size()) state_ = state::body;
      } else {
        // The prefix broke off: its first key is typed, and the rest is
        // looked at again, since a prefix may begin inside it ("]]C" in "]]]C").
        std::deque<int> rest = std::move(held_);
        rest.push_back(key);
        out.push_back({event::typed, rest.front(), {}});
        rest.pop_front();
        held_.clear();
        state_ = state::idle;
        // With prefix "]]C" and keys "]]]C", the third ] breaks the match: one ] is typed, the
        // other two are held again, and C completes the prefix. Each round has one key fewer, so
        // the recursion ends.
        for (int k : rest) step(k, at, out);
      }
      return;
    case state::body:
      held_.push_back(key);
      body_ += c;
      last_ = at;
      if (!rule_.suffix.empty() && body_.ends_with(rule_.suffix)) {
        body_.resize(body_.size() - rule_.suffix.size());
        out.push_back({event::scan, 0, body_});
        state_ = state::idle;
        held_.clear();
        // The suffix is tested first, so a message of exactly max_length still passes. With a
        // limit of 10 and a suffix of 2, the 12th character must complete the suffix, or the scan
        // is too long.
        body_.clear();
      } else if (body_.size() >= rule_.max_length + std::max<std::size_t>(rule_.suffix.size(), 1)) {
        // No message holds it; the rest of the scan is swallowed, not typed.
        out.push_back({event::too_long, 0, {}});
        state_ = state::discarding;
        held_.clear();
        // Keeps as many last characters as the suffix has, so a suffix already begun here is still
        // recognised while discarding.
        body_.erase(0, body_.size() - std::min(body_.size(), rule_.suffix.size()));
      }
      return;
    case state::discarding:
      last_ = at;
      if (rule_.suffix.empty()) return;
      body_ += c;
      if (body_.ends_with(rule_.suffix)) {
        state_ = state::idle;
        body_.clear();
      } else if (body_.size() > rule_.suffix.size()) {
        body_.erase(0, 1);
      }
      return;
  }
}

}  // namespace zor::zorhost
