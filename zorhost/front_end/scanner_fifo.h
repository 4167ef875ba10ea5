// The scanner FIFO: each line written to it is one device message. Made
// when missing; opened for writing too, so it never reads as ended between
// writers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace zor::zorhost {

class scanner_fifo {
 public:
  // A line as read: its text, or too long for a device message (then its
  // characters are not kept, so a writer that never ends a line costs
  // nothing).
  struct line {
    std::string text;
    bool too_long = false;
  };

  // Lines of at most `max_length` characters are messages; throws with the reason.
  scanner_fifo(const std::filesystem::path& path, std::size_t max_length);
  ~scanner_fifo();
  scanner_fifo(const scanner_fifo&) = delete;
  scanner_fifo& operator=(const scanner_fifo&) = delete;

  int fd() const { return fd_; }

  // Reads what is waiting and hands on each whole line (without its CR LF
  // or LF); a part line waits for the rest. True when a line was handed on.
  bool read_lines(const std::function<void(const line&)>& take);

 private:
  int fd_ = -1;
  std::size_t max_length_;
  std::string partial_;
  bool overlong_ = false;
};

}  // namespace zor::zorhost
