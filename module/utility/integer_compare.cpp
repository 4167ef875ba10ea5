// CMP_INT: two host variables compared as signed 16-bit integers.
#include "frame/dispatch.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/relation.h"
#include "utility/utility_commands.h"
#include "utility/variable_pair.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH = 28;
// CMP_INT's variable reads fail on the answer 1 (COMPARE's on 3).
constexpr uint16_t READ_FAILED = 1;

const char* check(const char* block, sense& how, relation& rel, int& order) {
  if (request_length < MIN_LENGTH) return "C1";
  variable_pair texts;
  // The host is handed the low 8 bits of each variable number.
  if (const char* code = read_variable_pair(
          static_cast<uint16_t>(field_number(block, 12, 2) & 0xFF),
          static_cast<uint16_t>(field_number(block, 21, 2) & 0xFF), READ_FAILED, texts)) {
    return code;
  }
  if (!read_sense(char_at(block, 30), true, how)) return "C4";
  if (!read_relation(char_at(block, 16), char_at(block, 17), rel)) return "C5";
  const int first = integer_value(texts.first);
  const int second = integer_value(texts.second);
  order = (first > second) - (first < second);
  return nullptr;
}

}  // namespace

uint16_t run_cmp_int(const char* block) {
  sense how{};
  relation rel{};
  int order = 0;
  if (const char* code = check(block, how, rel, order)) {
    report_bad_request(block, code);
    return 0;
  }
  return relation_holds(rel, order) ? how.holds : how.fails;
}

}  // namespace zor
