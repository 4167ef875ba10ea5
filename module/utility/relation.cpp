/*
 * Turns the letters of a comparison request into a relation and a pair of results, and tests the
 * relation against a three-way ordering. Both readers write `out` only when they return true.
 */
#include "utility/relation.h"

#include "frame/request_fields.h"

namespace zor {

bool read_relation(char first, char second, relation& out) {
  const char a = upper_ascii(first);
  const char b = upper_ascii(second);
  if (a == 'E') { out = relation::equal; return true; }
  if (a == 'N') { out = relation::not_equal; return true; }
  if (a != 'G' && a != 'L') return false;
  if (b == 'E') { out = a == 'G' ? relation::greater_equal : relation::less_equal; return true; }
  if (b == 'T') { out = a == 'G' ? relation::greater : relation::less; return true; }
  return false;
}

// Just the sign of `order` counts: with -7, less, less_equal and not_equal hold.
bool relation_holds(relation rel, int order) {
  switch (rel) {
    case relation::equal: return order == 0;
    case relation::not_equal: return order != 0;
    case relation::greater_equal: return order >= 0;
    case relation::greater: return order > 0;
    case relation::less_equal: return order <= 0;
    case relation::less: return order < 0;
  }
  // Reached only by a value outside the enumeration, which holds for nothing.
  return false;
}

bool read_sense(char letter, bool allow_a, sense& out) {
  switch (upper_ascii(letter)) {
    case 'S': out = {1, 0}; return true;
    case 'N': out = {0, 1}; return true;
    case 'A':
      if (!allow_a) return false;
      out = {2, 0};
      return true;
    default: return false;
  }
}

}  // namespace zor
