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
  explicit scanner_fifo(const std::filesystem::path& path);  // throws with the reason
  ~scanner_fifo();
  scanner_fifo(const scanner_fifo&) = delete;
  scanner_fifo& operator=(const scanner_fifo&) = delete;

  int fd() const { return fd_; }

  // Reads what is waiting and hands on each whole line (without its CR LF
  // or LF); a part line waits for the rest. True when a line was handed on.
  bool read_lines(const std::function<void(const std::string&)>& line);

 private:
  int fd_ = -1;
  std::string partial_;
};

}  // namespace zor::zorhost
