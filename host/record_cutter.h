// The records of a text file, as the modules see them: each line a
// NUL-ended record, LF or CRLF line ends, a Ctrl-Z end-of-file mark at the
// end dropped, a last line without a line end still a record. Cut in place
// as the text arrives, so that a file is read into the memory its image
// stays in and each piece is cut while it is in the cache.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zor::host {

class record_cutter {
 public:
  // Where the next text goes in the buffer: the records so far are before
  // it (and a CR whose line end is not known yet).
  std::size_t next() const { return done_ + pending_cr_; }
  // Cuts the `received` bytes of text just placed at buffer + next().
  void take(char* buffer, std::size_t received);
  // The end of the text: returns the size of the records, which may be one
  // byte more than next() (a last line without a line end gets its NUL).
  std::size_t finish(char* buffer);

 private:
  std::size_t done_ = 0;
  bool pending_cr_ = false;
  // The last two bytes of text taken, newest first: whether the text ends
  // with a line end, before and after a Ctrl-Z.
  char last_[2] = {'\n', '\n'};
  bool any_ = false;  // some text was taken
};

// All of `contents` at once.
std::vector<char> records_of(std::string_view contents);

}  // namespace zor::host
