// Which texts are whole records of a file image: an open-addressing hash
// table over the image's records, answering with one hash and, for a present
// value, one compare. Built in one pass, now or on a thread of its own; until
// a build is done, a value is looked for with one scan of the image.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>
#include <thread>

#include "page_buffer.h"

namespace zor::host {

// True when `value` is a whole record of `image` (NUL-ended records, as the
// file cache keeps them): one pass over the image.
bool image_holds(std::span<const char> image, std::string_view value);

class record_index {
 public:
  record_index() = default;
  ~record_index() { clear(); }
  record_index(const record_index&) = delete;
  record_index& operator=(const record_index&) = delete;

  // Indexes every record of `image`, in this thread. The image must stay
  // unchanged while the index is used.
  void build(std::span<const char> image);
  // The same on a thread of its own: a lookup does not wait for the table
  // of a large file (ten million records take a good part of a second) but
  // scans the image until the table is done. The image must stay unchanged
  // until clear().
  void build_in_background(std::span<const char> image);
  // Forgets the image; a build under way is stopped first. The table's
  // memory is kept for the next build, of the file's next version.
  void clear();
  // clear(), and the table's memory given back.
  void release();
  bool built() const { return has_image_; }  // built, or being built

  bool contains(std::string_view value) const;

 private:
  // A record by its offset in the image, plus one so that an empty slot is
  // all zero bytes, with its hash kept so that most slots of other records
  // are passed over without a compare.
  struct slot {
    uint32_t start;
    uint32_t hash;
  };

  void fill(std::stop_token stop);
  slot* slots() { return reinterpret_cast<slot*>(table_.data()); }
  const slot* slots() const { return reinterpret_cast<const slot*>(table_.data()); }

  std::span<const char> image_;
  bool has_image_ = false;
  page_buffer table_;  // the slots, written by the build alone until ready_
  std::size_t mask_ = 0;
  std::atomic<bool> ready_{false};
  std::jthread builder_;
};

}  // namespace zor::host
