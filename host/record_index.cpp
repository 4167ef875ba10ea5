#include "record_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>

namespace zor::host {

namespace {

uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The build looks whether it is asked to stop after each block of this many
// bytes or records: a clear() waits no more than a millisecond or so.
constexpr std::size_t BLOCK = std::size_t(1) << 20;
constexpr std::size_t RECORD_BLOCK = std::size_t(1) << 16;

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
  mask_ = 0;
}

void record_index::release() {
  clear();
  table_.release();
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
// The table is far larger than the caches, so each record's slot is asked
// of memory a few records before it is written, and the misses overlap.
void record_index::fill(std::stop_token stop) {
  const char* image = image_.data();
  const std::size_t bytes = image_.size();
  std::size_t records = 0;
  for (std::size_t at = 0; at < bytes; at += BLOCK) {
    if (stop.stop_requested()) return;
    records += std::size_t(std::count(image + at, image + std::min(bytes, at + BLOCK), '\0'));
  }
  const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * records, 16));
  // Without memory for the table, lookups go on scanning the image.
  if (!table_.reserve(size * sizeof(slot))) return;
  table_.set_size(size * sizeof(slot));
  for (std::size_t at = 0; at < table_.size(); at += BLOCK) {
    if (stop.stop_requested()) return;
    std::memset(table_.data() + at, 0, std::min(BLOCK, table_.size() - at));
  }
  mask_ = size - 1;
  slot* const slots = this->slots();
  const auto insert = [&](slot s, uint64_t hash) {
    std::size_t i = std::size_t(hash) & mask_;
    while (slots[i].start != 0) i = (i + 1) & mask_;
    slots[i] = s;
  };
  // The records hashed but not yet placed, oldest first from `count`.
  constexpr std::size_t AHEAD = 16;
  struct waiting {
    slot s;
    uint64_t hash;
  } ahead[AHEAD];
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes; ++count) {
    if (count % RECORD_BLOCK == 0 && stop.stop_requested()) return;
    const std::size_t length = std::strlen(image + at);
    const uint64_t hash = hash_of(std::string_view(image + at, length));
    __builtin_prefetch(&slots[std::size_t(hash) & mask_], 1);
    waiting& w = ahead[count % AHEAD];
    if (count >= AHEAD) insert(w.s, w.hash);
    // The image is at most 4 GiB less a byte (the size LoadFile reports), so
    // an offset plus one fits.
    w = waiting{slot{uint32_t(at + 1), uint32_t(hash >> 32)}, hash};
    at += length + 1;
  }
  for (std::size_t n = count - std::min(count, AHEAD); n < count; ++n)
    insert(ahead[n % AHEAD].s, ahead[n % AHEAD].hash);
  ready_.store(true, std::memory_order_release);
}

bool record_index::contains(std::string_view value) const {
  if (!has_image_) return false;
  if (!ready_.load(std::memory_order_acquire)) return image_holds(image_, value);
  const uint64_t hash = hash_of(value);
  const auto tag = uint32_t(hash >> 32);
  const slot* const slots = this->slots();
  for (std::size_t i = std::size_t(hash) & mask_; slots[i].start != 0; i = (i + 1) & mask_) {
    const slot& s = slots[i];
    if (s.hash != tag) continue;
    const char* record = image_.data() + s.start - 1;
    // A record is the value when it holds the value's characters and ends there.
    // strncmp stops at the record's end, so no compare reads past the image.
    if (std::strncmp(record, value.data(), value.size()) == 0 && record[value.size()] == '\0')
      return true;
  }
  return false;
}

}  // namespace zor::host
