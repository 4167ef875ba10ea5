/*
 * Turns an events file into a list of events with their times in milliseconds. read_events loads
 * the file within a size limit and takes it line by line; parse looks up the first word in VERBS,
 * and that verb's reader either fills the event or returns the time a wait adds. The first bad
 * line throws events_error with file and line number, so no partial list comes back. The same
 * tables supply the help text and the names in error messages, so a new verb needs a reader and a
 * table row.
 */
#include "events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "host.h"
#include "key_bindings.h"
#include "quoted_text.h"

namespace zor::zorhost {
namespace {

// Lets the module take in the events before an expectation: keys are read
// and acted on without the clock moving.
constexpr uint64_t EXPECT_SETTLE_MS = 1;

// Far beyond any hand-written or generated events file; a file or a line
// past these is not operator input.
constexpr std::size_t EVENTS_FILE_MAX = std::size_t{16} << 20;
constexpr std::size_t EVENTS_LINE_MAX = 4096;

// Reads one line word by word; the last argument may be "the rest".
class line_reader {
 public:
  // Keeps a view only, and word returns views into the same text, so the line must outlive both.
  explicit line_reader(std::string_view line) : rest_(line) {}

  // Gives an empty word at the end of the line, which the callers' own checks then refuse or take
  // as a blank line.
  std::string_view word() {
    skip_blanks();
    size_t end = 0;
    while (end < rest_.size() && !std::isspace(static_cast<unsigned char>(rest_[end]))) ++end;
    std::string_view w = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return w;
  }

  // The rest of the line, trailing blanks dropped; "quotes" keep blanks.
  std::string rest() {
    skip_blanks();
    std::string_view r = rest_;
    while (!r.empty() && std::isspace(static_cast<unsigned char>(r.back()))) r.remove_suffix(1);
    // Trailing blanks are already gone, so a closing quote is the last character even if blanks
    // followed it. A single quote mark alone stays as text, and "" gives an empty text.
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    rest_ = {};
    return std::string(r);
  }

  // Not const: it drops leading blanks, which a following word or rest would skip anyway.
  bool at_end() {
    skip_blanks();
    return rest_.empty();
  }

 private:
  void skip_blanks() {
    while (!rest_.empty() && std::isspace(static_cast<unsigned char>(rest_.front()))) {
      rest_.remove_prefix(1);
    }
  }
  std::string_view rest_;
};

std::optional<int> integer(std::string_view w) {
  int value = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  // from_chars stops at the first character that does not fit, so "12x" would read as 12 without
  // the test of `end`. A number too big for an int comes back as an error code.
  if (w.empty() || ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  return value;
}

struct parser {
  const std::filesystem::path& file;
  int line;

  // Being noreturn lets number use *n after the check, and lets parse and read_expect end in a
  // call to it without returning a value.
  [[noreturn]] void fail(const std::string& reason) const {
    throw events_error(file.string() + ":" + std::to_string(line) + ": " + reason);
  }

  // Both bounds are included.
  int number(std::string_view w, int low, int high, const char* what) const {
    auto n = integer(w);
    if (!n || *n < low || *n > high) {
      fail(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
           ", not " + quoted_text(w));
    }
    return *n;
  }

  void no_more(line_reader& r) const {
    if (!r.at_end()) fail("unexpected " + quoted_text(r.rest()) + " at the end of the line");
  }
};

// One verb of the file: how it is written and what it does, for --help and
// the error words, and how its line is read: into `e`, or, for a wait, as
// the milliseconds it adds.
struct verb {
  const char* name;
  const char* example;  // the verb as written, arguments and all
  const char* meaning;
  std::optional<uint64_t> (*read)(const parser& p, line_reader& r, event& e);
};

std::optional<uint64_t> read_wait(const parser& p, line_reader& r, event&) {
  std::string seconds(r.word());
  char* end = nullptr;
  double s = std::strtod(seconds.c_str(), &end);
  // strtod also reads "inf" and "nan", hence the isfinite test. The cap of 1e9 seconds keeps the
  // product at 1e12 or less, well within what llround can return.
  if (seconds.empty() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 1e9) {
    p.fail("wait needs a number of seconds, not " + quoted_text(seconds));
  }
  p.no_more(r);
  // Rounds to the nearest millisecond: 2.5 gives 2500, and 0.0004 gives 0.
  return static_cast<uint64_t>(std::llround(s * 1000.0));
}

std::optional<uint64_t> read_key(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::keys;
  while (!r.at_end()) {
    std::string_view w = r.word();
    auto code = parse_key(w);
    if (!code) p.fail("unknown key " + quoted_text(w) + " (names: see zorhost --help)");
    // All keys of the line go into one event, so they are pushed together at one clock reading.
    e.keys.push_back(*code);
  }
  if (e.keys.empty()) p.fail("key needs at least one key name");
  return std::nullopt;
}

std::optional<uint64_t> read_type(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::text;
  e.text = r.rest();
  // Tested after the quotes are removed: `type ""` is refused, while quoted blanks are a valid
  // text.
  if (e.text.empty()) p.fail("type needs a text");
  return std::nullopt;
}

// An empty text is allowed, and the message kind stays as the new event has it.
std::optional<uint64_t> read_scan(const parser&, line_reader& r, event& e) {
  e.what = event::kind::message;
  e.text = r.rest();
  return std::nullopt;
}

std::optional<uint64_t> read_message(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::message;
  // The range is that of int8_t, so the cast loses nothing.
  e.message_kind = static_cast<int8_t>(p.number(r.word(), -128, 127, "a message kind"));
  e.text = r.rest();
  return std::nullopt;
}

std::optional<uint64_t> read_stop(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::stop;
  p.no_more(r);
  return std::nullopt;
}

std::optional<uint64_t> read_set(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::set_variable;
  e.number = p.number(r.word(), 0, 99, "a variable number");
  e.text = r.rest();
  return std::nullopt;
}

std::optional<uint64_t> read_clock_line(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::set_clock;
  // The text is kept in the event so that the error can quote it. The line sets the host's clock
  // but adds nothing to the running time of the events after it.
  e.text = r.rest();
  auto when = read_clock(e.text);
  if (!when) p.fail("clock needs a date and time YYYY-MM-DD HH:MM:SS that exists, not " + quoted_text(e.text));
  e.clock = *when;
  return std::nullopt;
}

void read_expect_row(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::expect_row;
  e.number = p.number(r.word(), 0, host::SCREEN_ROWS - 1, "a row");
  // Without a text the row is expected to be blank, since the check ignores trailing blanks.
  e.text = r.rest();
}

void read_expect_cursor(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::expect_cursor;
  e.number = p.number(r.word(), 0, host::SCREEN_ROWS - 1, "a cursor row");
  e.col = p.number(r.word(), 0, host::SCREEN_COLS - 1, "a cursor column");
  // With no third word the shape stays unset, and the check then leaves it out. For "shown" the
  // check needs only a value other than 0.
  if (!r.at_end()) {
    std::string_view shape = r.word();
    if (shape == "shown") {
      e.shape = 4;
    } else if (shape == "hidden") {
      e.shape = 0;
    } else {
      p.fail("the cursor is 'shown' or 'hidden', not " + quoted_text(shape));
    }
  }
  p.no_more(r);
}

void read_expect_variable(const parser& p, line_reader& r, event& e) {
  e.what = event::kind::expect_variable;
  e.number = p.number(r.word(), 0, 99, "a variable number");
  // Without a text the variable must read as empty.
  e.text = r.rest();
}

// What an expectation looks at.
struct expect_target {
  const char* name;
  const char* example;
  const char* meaning;
  void (*read)(const parser& p, line_reader& r, event& e);
};

const expect_target EXPECT_TARGETS[] = {
    {"row", "expect row 0 TEXT", "row 0 (0..24) reads TEXT, trailing blanks ignored", read_expect_row},
    {"cursor", "expect cursor 5 10 [shown|hidden]", "the cursor stands at row 5, column 10", read_expect_cursor},
    {"var", "expect var 1 TEXT", "host variable 1 holds exactly TEXT", read_expect_variable},
};

template <typename Table>
std::string names_of(const Table& table) {
  std::string names;
  const std::size_t count = std::size(table);
  for (std::size_t i = 0; i < count; ++i) {
    // The first name gets no separator and the last one " or ": the three targets give "row,
    // cursor or var". A single name would stand alone, as the test for the first comes first.
    names += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + table[i].name;
  }
  return names;
}

std::optional<uint64_t> read_expect(const parser& p, line_reader& r, event& e) {
  std::string_view target = r.word();
  for (const expect_target& t : EXPECT_TARGETS) {
    if (target != t.name) continue;
    t.read(p, r, e);
    return std::nullopt;
  }
  p.fail("expect " + names_of(EXPECT_TARGETS) + ", not " + quoted_text(target));
}

// Examples and meanings are printed in this order by events_format_text. "expect" must stay last,
// because its meaning ends in a colon and the lines of EXPECT_TARGETS follow it.
const verb VERBS[] = {
    {"key", "key ENTER TAB F1 a 0x3B00", "keys by name, character or code", read_key},
    {"type", "type ABC", "one key per character (\"quotes\" keep blanks)", read_type},
    {"scan", "scan 4006381333931", "a scanner line: a device message of kind 0", read_scan},
    {"message", "message 21 [TEXT]", "a device message of any kind", read_message},
    {"stop", "stop", "the request in progress is told to stop", read_stop},
    {"set", "set 5 TEXT", "host variable 5 receives TEXT (none: it is cleared)", read_set},
    {"wait", "wait 2.5", "the next events come 2.5 virtual seconds later", read_wait},
    {"clock", "clock 2026-02-28 08:00:00", "the clock reads this date and time from here on", read_clock_line},
    {"expect", "expect ...", "checked a millisecond after the events before:", read_expect},
};

// Returns the milliseconds a wait adds, or fills `e` and returns nullopt.
std::optional<uint64_t> parse(const parser& p, std::string_view text, event& e) {
  line_reader r(text);
  std::string_view name = r.word();
  for (const verb& v : VERBS) {
    // Names are compared letter by letter, so "KEY" is an unknown event.
    if (name == v.name) return v.read(p, r, e);
  }
  p.fail("unknown event " + quoted_text(name) + " (" + names_of(VERBS) + ")");
}

// The whole file, refused unless it is a regular file within the limit: a
// device, a FIFO or a folder named by mistake never holds the run or its
// memory.
std::string read_bounded(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block right here, before its type
  // can be looked at. The type is then asked of the open descriptor, so it belongs to the very
  // file that is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    throw events_error(file.string() + ": cannot read the events file: " + std::strerror(errno));
  }
  struct stat info {};
  // Problems are noted rather than thrown at once, so that the descriptor is closed before the
  // error goes out.
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = "it is a folder";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "it is not a regular file";
  } else if (static_cast<uint64_t>(info.st_size) > EVENTS_FILE_MAX) {
    problem = "it holds " + std::to_string(info.st_size) + " bytes, more than " +
              std::to_string(EVENTS_FILE_MAX >> 20) + " MiB";
  }
  std::string contents;
  if (problem.empty()) {
    // Room for one byte more than fstat said tells a file that grows while
    // it is read; it may grow to one byte past the limit, no further.
    contents.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
      // The buffer must grow before the read: a read into no room returns 0 and would look like
      // the end of the file. For a file of 100 bytes the buffer is 101, the first read fills 100,
      // and the next returns 0 into the spare byte.
      if (have == contents.size()) {
        if (have > EVENTS_FILE_MAX) break;
        // Doubling stops at one byte past the limit; filling that byte is the proof that the file
        // is too big.
        contents.resize(std::min(EVENTS_FILE_MAX + 1, 2 * have));
      }
      const ssize_t got = ::read(fd, contents.data() + have, contents.size() - have);
      // A read interrupted by a signal is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) problem = std::strerror(errno);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    if (have > EVENTS_FILE_MAX) problem = "it grew past " + std::to_string(EVENTS_FILE_MAX >> 20) + " MiB";
    // Cuts off the spare room, which would otherwise reach the parser as NUL bytes.
    contents.resize(have);
  }
  ::close(fd);
  if (!problem.empty()) throw events_error(file.string() + ": cannot use the events file: " + problem);
  return contents;
}

}  // namespace

std::vector<event> read_events(const std::filesystem::path& file) {
  // The lines below are views into this string, so it has to live as long as the loop.
  const std::string contents = read_bounded(file);
  std::vector<event> events;
  // The running time, in milliseconds from the start of play. Only waits and expectations move it.
  uint64_t at = 0;
  std::string_view rest = contents;
  // Blank and comment lines count too, so the numbers match an editor's. A last line without LF is
  // read, and a final LF adds no further line.
  for (int line = 1; !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const parser p{file, line};
    // Measured before a CR is dropped and before comments are skipped, so both count towards the
    // limit.
    if (text.size() > EVENTS_LINE_MAX) {
      p.fail("a line of more than " + std::to_string(EVENTS_LINE_MAX) + " characters: " +
             quoted_text(text));
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A NUL would cut the texts and numbers taken from the line.
    if (text.find('\0') != std::string_view::npos) p.fail("a NUL byte in the line: " + quoted_text(text));
    // A reader of its own, so that parse starts again from the first word. A # opens a comment
    // only as the first character after blanks; later in a line it belongs to the text.
    line_reader peek(text);
    std::string_view first = peek.word();
    if (first.empty() || first.front() == '#') continue;
    event e{};
    e.line = line;
    e.written = text;
    if (auto wait = parse(p, text, e)) {
      at += *wait;
      continue;
    }
    if (e.what == event::kind::expect_row || e.what == event::kind::expect_cursor ||
        e.what == event::kind::expect_variable) {
      // The step stays in the running time: a key, two expectations and another key, with no wait,
      // are due at 0, 1, 2 and 2.
      at += EXPECT_SETTLE_MS;
    }
    e.at_ms = at;
    events.push_back(std::move(e));
  }
  return events;
}

std::optional<host::civil_time> read_clock(std::string_view text) {
  // Exactly YYYY-MM-DD HH:MM:SS: a moment written any other way is more
  // likely a slip than a wish.
  static constexpr std::string_view SHAPE = "dddd-dd-dd dd:dd:dd";
  // Equal length keeps every index of the loop and the fixed offsets below inside the text.
  if (text.size() != SHAPE.size()) return std::nullopt;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (SHAPE[i] == 'd' ? !digit : text[i] != SHAPE[i]) return std::nullopt;
  }
  // The characters read here are known to be digits, so the conversion needs no error check.
  auto at = [&text](std::size_t from, std::size_t count) {
    int n = 0;
    std::from_chars(text.data() + from, text.data() + from + count, n);
    return n;
  };
  host::civil_time t{at(0, 4), at(5, 2), at(8, 2), at(11, 2), at(14, 2), at(17, 2)};
  const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{unsigned(t.month)},
                                         std::chrono::day{unsigned(t.day)}};
  // date.ok() knows the length of each month: 2026-02-29 is refused, 2028-02-29 accepted. Hour 24
  // and second 60 are refused as well.
  if (t.year < 1 || !date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

std::string events_format_text() {
  std::string text = "Events file (--events), one event a line, at the time of the one before:\n";
  auto line = [&text](const char* example, const char* meaning) {
    std::string left = std::string("  ") + example;
    // Meanings line up at column 38; a longer example still gets one blank before its meaning.
    left.resize(std::max<std::size_t>(left.size() + 1, 38), ' ');
    text += left + meaning + "\n";
  };
  for (const verb& v : VERBS) line(v.example, v.meaning);
  for (const expect_target& t : EXPECT_TARGETS) line(t.example, t.meaning);
  // The limits are written out as words here, so a change to EVENTS_FILE_MAX or EVENTS_LINE_MAX
  // has to be made in this text too.
  return text + "  A regular file of at most 16 MiB, lines of at most 4096 characters, no NUL bytes.\n";
}

}  // namespace zor::zorhost
