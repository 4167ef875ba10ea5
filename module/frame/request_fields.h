// Reading the fixed columns and numbers of a request block. The block's
// terminating zero ends every read: a position beyond the end reads as empty,
// and nothing is read past the zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zor {

// The text from `position` on, or the block's terminating zero when it ends
// before it: read in place, it stops where the block stops. memchr stops at
// the first zero, so it reads nothing past the block. Inline, and position 0
// needs no search: every request reads its length digits and name this way.
inline const char* field_start(const char* block, std::size_t position) {
  if (block == nullptr) return "";
  if (position == 0) return block;
  const void* end = std::memchr(block, 0, position);
  return end ? static_cast<const char*>(end) : block + position;
}

// The character at `position`, or 0 when the block ends before it.
inline char char_at(const char* block, std::size_t position) { return *field_start(block, position); }

// Copies at most `count` characters from `position` (fewer when the block
// ends first) into `out`, bounded by `capacity` including the zero.
void copy_field(const char* block, std::size_t position, std::size_t count, char* out,
                std::size_t capacity);

// The one number rule: leading blanks and tabs skipped, an optional sign,
// decimal digits up to the first other character; no digits give 0. The
// result saturates at the 32-bit range; callers take the low bits they need.
int32_t parse_number(const char* text);

// parse_number over at most `count` characters from `position` of a block.
int32_t field_number(const char* block, std::size_t position, std::size_t count);

// Length of `text` up to its zero, at most `limit`; 0 for no text.
std::size_t text_length(const char* text, std::size_t limit);

// Upper case of a to z only; every other byte unchanged. Inline: every
// command name and keyword is compared through it.
inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace zor
