#include "events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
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
  explicit line_reader(std::string_view line) : rest_(line) {}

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
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    rest_ = {};
    return std::string(r);
  }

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
  if (w.empty() || ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
  return value;
}

struct parser {
  const std::filesystem::path& file;
  int line;

  [[noreturn]] void fail(const std::string& reason) const {
    throw events_error(file.string() + ":" + std::to_string(line) + ": " + reason);
  }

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

  // Returns the milliseconds a wait adds, or fills `e` and returns nullopt.
  std::optional<uint64_t> parse(std::string_view text, event& e) const {
    line_reader r(text);
    std::string_view verb = r.word();
    if (verb == "wait") {
      std::string seconds(r.word());
      char* end = nullptr;
      double s = std::strtod(seconds.c_str(), &end);
      if (seconds.empty() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 1e9) {
        fail("wait needs a number of seconds, not " + quoted_text(seconds));
      }
      no_more(r);
      return static_cast<uint64_t>(std::llround(s * 1000.0));
    }
    if (verb == "key") {
      e.what = event::kind::keys;
      while (!r.at_end()) {
        std::string_view w = r.word();
        auto code = parse_key(w);
        if (!code) fail("unknown key " + quoted_text(w) + " (names: see zorhost --help)");
        e.keys.push_back(*code);
      }
      if (e.keys.empty()) fail("key needs at least one key name");
    } else if (verb == "type") {
      e.what = event::kind::text;
      e.text = r.rest();
      if (e.text.empty()) fail("type needs a text");
    } else if (verb == "scan") {
      e.what = event::kind::message;
      e.text = r.rest();
    } else if (verb == "message") {
      e.what = event::kind::message;
      e.message_kind = static_cast<int8_t>(number(r.word(), -128, 127, "a message kind"));
      e.text = r.rest();
    } else if (verb == "stop") {
      e.what = event::kind::stop;
      no_more(r);
    } else if (verb == "set") {
      e.what = event::kind::set_variable;
      e.number = number(r.word(), 0, 99, "a variable number");
      e.text = r.rest();
    } else if (verb == "expect") {
      std::string_view target = r.word();
      if (target == "row") {
        e.what = event::kind::expect_row;
        e.number = number(r.word(), 0, host::SCREEN_ROWS - 1, "a row");
        e.text = r.rest();
      } else if (target == "cursor") {
        e.what = event::kind::expect_cursor;
        e.number = number(r.word(), 0, host::SCREEN_ROWS - 1, "a cursor row");
        e.col = number(r.word(), 0, host::SCREEN_COLS - 1, "a cursor column");
        if (!r.at_end()) {
          std::string_view shape = r.word();
          if (shape == "shown") {
            e.shape = 4;
          } else if (shape == "hidden") {
            e.shape = 0;
          } else {
            fail("the cursor is 'shown' or 'hidden', not " + quoted_text(shape));
          }
        }
        no_more(r);
      } else if (target == "var") {
        e.what = event::kind::expect_variable;
        e.number = number(r.word(), 0, 99, "a variable number");
        e.text = r.rest();
      } else {
        fail("expect row, cursor or var, not " + quoted_text(target));
      }
    } else {
      fail("unknown event " + quoted_text(verb) + " (key, type, scan, message, stop, set, wait, expect)");
    }
    return std::nullopt;
  }
};

// The whole file, refused unless it is a regular file within the limit: a
// device, a FIFO or a folder named by mistake never holds the run or its
// memory.
std::string read_bounded(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    throw events_error(file.string() + ": cannot read the events file: " + std::strerror(errno));
  }
  struct stat info {};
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
      if (have == contents.size()) {
        if (have > EVENTS_FILE_MAX) break;
        contents.resize(std::min(EVENTS_FILE_MAX + 1, 2 * have));
      }
      const ssize_t got = ::read(fd, contents.data() + have, contents.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) problem = std::strerror(errno);
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    if (have > EVENTS_FILE_MAX) problem = "it grew past " + std::to_string(EVENTS_FILE_MAX >> 20) + " MiB";
    contents.resize(have);
  }
  ::close(fd);
  if (!problem.empty()) throw events_error(file.string() + ": cannot use the events file: " + problem);
  return contents;
}

}  // namespace

std::vector<event> read_events(const std::filesystem::path& file) {
  const std::string contents = read_bounded(file);
  std::vector<event> events;
  uint64_t at = 0;
  std::string_view rest = contents;
  for (int line = 1; !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    const parser p{file, line};
    if (text.size() > EVENTS_LINE_MAX) {
      p.fail("a line of more than " + std::to_string(EVENTS_LINE_MAX) + " characters: " +
             quoted_text(text));
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A NUL would cut the texts and numbers taken from the line.
    if (text.find('\0') != std::string_view::npos) p.fail("a NUL byte in the line: " + quoted_text(text));
    line_reader peek(text);
    std::string_view first = peek.word();
    if (first.empty() || first.front() == '#') continue;
    event e{};
    e.line = line;
    e.written = text;
    if (auto wait = p.parse(text, e)) {
      at += *wait;
      continue;
    }
    if (e.what == event::kind::expect_row || e.what == event::kind::expect_cursor ||
        e.what == event::kind::expect_variable) {
      at += EXPECT_SETTLE_MS;
    }
    e.at_ms = at;
    events.push_back(std::move(e));
  }
  return events;
}

const char* events_format_text() {
  return R"(Events file (--events), one event a line, at the time of the one before:
  key ENTER TAB F1 a 0x3B00    keys by name, character or code
  type ABC                     one key per character ("quotes" keep blanks)
  scan 4006381333931           a device message of kind 0; message 21 [TEXT] any kind
  stop                         the request in progress is told to stop
  set 5 TEXT                   host variable 5 receives TEXT
  wait 2.5                     virtual seconds before the next event
  expect row 0 TEXT | expect cursor 5 10 [shown|hidden] | expect var 1 TEXT
  A regular file of at most 16 MiB, lines of at most 4096 characters, no NUL bytes.
)";
}

}  // namespace zor::zorhost
