#include "utility/comparison.h"

#include "frame/reports.h"
#include "frame/request_fields.h"

namespace zor {

namespace {

enum class relation : uint8_t { equal, not_equal, greater_equal, greater, less_equal, less };

// E and N alone; G and L with E or T as their second letter. Letters in
// either case. False when the pair names no operator.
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

bool relation_holds(relation rel, int order) {
  switch (rel) {
    case relation::equal: return order == 0;
    case relation::not_equal: return order != 0;
    case relation::greater_equal: return order >= 0;
    case relation::greater: return order > 0;
    case relation::less_equal: return order <= 0;
    case relation::less: return order < 0;
  }
  return false;
}

// A sense letter's results when the relation holds and when it does not.
struct sense {
  uint16_t holds;
  uint16_t fails;
};

// S (1, 0) and N (0, 1); A (2, 0) only where `allow_a`. Either case.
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

// The first failed check, or no code with the sense read and the answer set.
report::code<report::COMPARE | report::CMP_INT> check(const char* block, const comparison_layout& layout,
                                                      uint16_t& answer) {
  variable_pair texts{};
  if (auto code = read_variable_pair(block, layout.variables, texts)) return code;
  sense how{};
  if (!read_sense(char_at(block, layout.sense_at), layout.sense_a, how)) return report::C4;
  relation rel{};
  if (!read_relation(char_at(block, layout.operator_at), char_at(block, layout.operator_at + 1),
                     rel)) {
    return report::C5;
  }
  answer = relation_holds(rel, layout.order(texts.first, texts.second)) ? how.holds : how.fails;
  return {};
}

}  // namespace

uint16_t run_comparison(const char* block, const comparison_layout& layout) {
  uint16_t answer = 0;
  if (auto code = check(block, layout, answer)) {
    report_bad_request<report::COMPARE | report::CMP_INT>(block, code);
    return 0;
  }
  return answer;
}

}  // namespace zor
