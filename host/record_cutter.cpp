#include "record_cutter.h"

#include <cstring>

namespace zor::host {

namespace {

// In place, with no CR in the text: a loop the compiler turns into vector
// compares, close to the speed of copying.
void cut_lf(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) text[i] = text[i] == '\n' ? '\0' : text[i];
}

// With CRs: each CR followed by an LF dropped, without a branch, so that a
// file of short CRLF lines costs about a cycle a byte. The last byte is no
// CR, so no byte after the text is read. Returns where the records end.
std::size_t cut_crlf(char* text, std::size_t size) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    text[out] = c == '\n' ? '\0' : c;
    out += !(c == '\r' && text[i + 1] == '\n');
  }
  return out;
}

}  // namespace

void record_cutter::take(char* buffer, std::size_t received) {
  if (received == 0) return;
  any_ = true;
  last_[1] = received >= 2 ? buffer[next() + received - 2] : last_[0];
  last_[0] = buffer[next() + received - 1];
  // The text to cut starts at a CR left from the last piece, if any.
  char* text = buffer + done_;
  std::size_t size = pending_cr_ + received;
  // A CR at the end waits for the byte after it.
  pending_cr_ = text[size - 1] == '\r';
  size -= pending_cr_;
  if (std::memchr(text, '\r', size) == nullptr) {
    cut_lf(text, size);
    done_ += size;
  } else {
    done_ += cut_crlf(text, size);
  }
  // A CR that waits is moved to where the records end, where the next piece
  // follows it.
  if (pending_cr_) buffer[done_] = '\r';
}

std::size_t record_cutter::finish(char* buffer) {
  std::size_t size = next();  // a CR at the very end is no line end
  char last = last_[0];
  if (any_ && last == '\x1A') {
    --size;
    last = last_[1];
  }
  if (size > 0 && last != '\n') buffer[size++] = '\0';
  return size;
}

std::vector<char> records_of(std::string_view contents) {
  std::vector<char> image(contents.size() + 1);
  contents.copy(image.data(), contents.size());
  record_cutter cutter;
  cutter.take(image.data(), contents.size());
  image.resize(cutter.finish(image.data()));
  return image;
}

}  // namespace zor::host
