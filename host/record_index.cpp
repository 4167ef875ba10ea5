#include "record_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace zor::host {

namespace {

uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

void record_index::clear() {
  image_ = nullptr;
  slots_.clear();
  slots_.shrink_to_fit();
  mask_ = 0;
}

// At most half the slots filled, so that a probe meets an empty slot soon.
void record_index::build(const std::vector<char>& image) {
  const auto records = std::size_t(std::count(image.begin(), image.end(), '\0'));
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * records, 16));
  slots_.assign(size, slot{EMPTY, 0});
  mask_ = size - 1;
  image_ = image.data();
  for (std::size_t at = 0; at < image.size();) {
    const std::size_t length = std::strlen(image_ + at);
    const uint64_t hash = hash_of(std::string_view(image_ + at, length));
    std::size_t i = std::size_t(hash) & mask_;
    while (slots_[i].offset != EMPTY) i = (i + 1) & mask_;
    // The image is at most 4 GiB (the size LoadFile reports), so an offset fits.
    slots_[i] = slot{uint32_t(at), uint32_t(hash >> 32)};
    at += length + 1;
  }
}

bool record_index::contains(std::string_view value) const {
  if (slots_.empty()) return false;
  const uint64_t hash = hash_of(value);
  const auto tag = uint32_t(hash >> 32);
  for (std::size_t i = std::size_t(hash) & mask_; slots_[i].offset != EMPTY; i = (i + 1) & mask_) {
    const slot& s = slots_[i];
    if (s.hash != tag) continue;
    const char* record = image_ + s.offset;
    // A record is the value when it holds the value's characters and ends there.
    // strncmp stops at the record's end, so no compare reads past the image.
    if (std::strncmp(record, value.data(), value.size()) == 0 && record[value.size()] == '\0')
      return true;
  }
  return false;
}

}  // namespace zor::host
