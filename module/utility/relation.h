// The operators and sense letters that COMPARE and CMP_INT share: the
// relation of the first value to the second, and the result it gives.
#pragma once

#include <cstdint>

namespace zor {

enum class relation : uint8_t { equal, not_equal, greater_equal, greater, less_equal, less };

// E and N alone; G and L with E or T as their second letter. Letters in
// either case. False when the pair names no operator.
bool read_relation(char first, char second, relation& out);

// Whether `rel` holds for an ordering: below 0 first is smaller, 0 equal,
// above 0 first is greater.
bool relation_holds(relation rel, int order);

// A sense letter's results when the relation holds and when it does not.
struct sense {
  uint16_t holds;
  uint16_t fails;
};

// S (1, 0) and N (0, 1); A (2, 0) only where `allow_a`. Letters in either
// case. False for any other letter.
bool read_sense(char letter, bool allow_a, sense& out);

}  // namespace zor
