#include "record_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>

namespace zor::host {

namespace {

uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

// The first record, then any other: a NUL, the value, a NUL. memmem finds
// that needle at close to the speed of reading the image.
bool image_holds(std::span<const char> image, std::string_view value) {
  if (image.size() > value.size() && std::memcmp(image.data(), value.data(), value.size()) == 0 &&
      image[value.size()] == '\0')
    return true;
  std::string needle;
  needle.reserve(value.size() + 2);
  ((needle += '\0') += value) += '\0';
  return ::memmem(image.data(), image.size(), needle.data(), needle.size()) != nullptr;
}

void record_index::clear() {
  if (builder_.joinable()) {
    builder_.request_stop();
    builder_.join();
  }
  ready_.store(false, std::memory_order_relaxed);
  image_ = {};
  has_image_ = false;
  slots_.clear();
  slots_.shrink_to_fit();
  mask_ = 0;
}

void record_index::build(std::span<const char> image) {
  clear();
  image_ = image;
  has_image_ = true;
  fill(std::stop_token{});
}

void record_index::build_in_background(std::span<const char> image) {
  clear();
  image_ = image;
  has_image_ = true;
  builder_ = std::jthread([this](std::stop_token stop) { fill(stop); });
}

// At most half the slots filled, so that a probe meets an empty slot soon.
// A stop asked for is looked at every 64Ki records.
void record_index::fill(std::stop_token stop) {
  const char* image = image_.data();
  const auto records = std::size_t(std::count(image_.begin(), image_.end(), '\0'));
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * records, 16));
  slots_.assign(size, slot{EMPTY, 0});
  mask_ = size - 1;
  std::size_t count = 0;
  for (std::size_t at = 0; at < image_.size(); ++count) {
    if (count % 65536 == 0 && stop.stop_requested()) return;
    const std::size_t length = std::strlen(image + at);
    const uint64_t hash = hash_of(std::string_view(image + at, length));
    std::size_t i = std::size_t(hash) & mask_;
    while (slots_[i].offset != EMPTY) i = (i + 1) & mask_;
    // The image is at most 4 GiB (the size LoadFile reports), so an offset fits.
    slots_[i] = slot{uint32_t(at), uint32_t(hash >> 32)};
    at += length + 1;
  }
  ready_.store(true, std::memory_order_release);
}

bool record_index::contains(std::string_view value) const {
  if (!has_image_) return false;
  if (!ready_.load(std::memory_order_acquire)) return image_holds(image_, value);
  const uint64_t hash = hash_of(value);
  const auto tag = uint32_t(hash >> 32);
  for (std::size_t i = std::size_t(hash) & mask_; slots_[i].offset != EMPTY; i = (i + 1) & mask_) {
    const slot& s = slots_[i];
    if (s.hash != tag) continue;
    const char* record = image_.data() + s.offset;
    // A record is the value when it holds the value's characters and ends there.
    // strncmp stops at the record's end, so no compare reads past the image.
    if (std::strncmp(record, value.data(), value.size()) == 0 && record[value.size()] == '\0')
      return true;
  }
  return false;
}

}  // namespace zor::host
