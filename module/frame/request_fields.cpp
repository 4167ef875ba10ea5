#include "frame/request_fields.h"

#include <cstdint>
#include <cstring>

namespace zor {

namespace {

// The number rule over at most `limit` characters of `text`.
int32_t parse_bounded(const char* text, std::size_t limit) {
  std::size_t i = 0;
  while (i < limit && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < limit && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Held one past INT32_MAX so that the most negative value is reachable;
  // longer digit runs stay there instead of overflowing.
  constexpr int64_t cap = int64_t{INT32_MAX} + 1;
  int64_t value = 0;
  for (; i < limit && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > cap) value = cap;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

}  // namespace

void copy_field(const char* block, std::size_t position, std::size_t count, char* out,
                std::size_t capacity) {
  if (capacity == 0) return;
  const char* from = field_start(block, position);
  std::size_t n = 0;
  while (n < count && n + 1 < capacity && from[n] != 0) {
    out[n] = from[n];
    ++n;
  }
  out[n] = 0;
}

int32_t parse_number(const char* text) {
  return text == nullptr ? 0 : parse_bounded(text, SIZE_MAX);
}

int32_t field_number(const char* block, std::size_t position, std::size_t count) {
  return parse_bounded(field_start(block, position), count);
}

std::size_t text_length(const char* text, std::size_t limit) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (n < limit && text[n] != 0) ++n;
  }
  return n;
}

}  // namespace zor
