/*
 * Reads scanner lines from a FIFO without blocking and hands each to a callback. The unfinished
 * end of a line is kept in the object between calls, so a line written in pieces is delivered once
 * its newline comes.
 */
#include "scanner_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zor::zorhost {

scanner_fifo::scanner_fifo(const std::filesystem::path& path, std::size_t max_length)
    : max_length_(max_length) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (mkfifo(path.c_str(), 0600) != 0) {
      throw std::runtime_error("cannot make the scanner FIFO " + path.string() + ": " +
                               std::strerror(errno));
    }
  } else if (!S_ISFIFO(st.st_mode)) {
    throw std::runtime_error("the scanner " + path.string() + " is not a FIFO");
  }
  // Open for writing too, so that read does not report end of file when the last scanner program
  // closes its end.
  fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the scanner FIFO " + path.string() + ": " +
                             std::strerror(errno));
  }
}

scanner_fifo::~scanner_fifo() { close(fd_); }

bool scanner_fifo::read_lines(const std::function<void(const line&)>& take) {
  bool delivered = false;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        take(line{partial_, overlong_ || partial_.size() > max_length_});
        partial_.clear();
        overlong_ = false;
        delivered = true;
      } else if (!overlong_) {
        partial_ += buffer[i];
        // One more than a message holds, for the CR of a CR LF.
        if (partial_.size() > max_length_ + 1) {
          // The rest of the line is dropped up to its newline, which delivers an empty text marked
          // overlong. With a max_length_ of 10, the twelfth byte gets here.
          overlong_ = true;
          partial_.clear();
        }
      }
    }
  }
  return delivered;
}

}  // namespace zor::zorhost
