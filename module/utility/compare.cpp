// COMPARE: the texts of two host variables compared by character code.
#include <cstring>

#include "frame/dispatch.h"
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/relation.h"
#include "utility/utility_commands.h"
#include "utility/variable_pair.h"

namespace zor {

namespace {

constexpr int16_t MIN_LENGTH = 36;

// The first failed check, or nullptr with the sense and relation read.
const char* check(const char* block, sense& how, relation& rel, int& order) {
  if (request_length < MIN_LENGTH) return "C1";
  variable_pair texts;
  if (const char* code = read_variable_pair(
          static_cast<uint16_t>(field_number(block, 14, 2)),
          static_cast<uint16_t>(field_number(block, 25, 2)), ZOR_NOT_AVAILABLE, texts)) {
    return code;
  }
  if (!read_sense(char_at(block, 37), false, how)) return "C4";
  if (!read_relation(char_at(block, 18), char_at(block, 19), rel)) return "C5";
  // By code 0 to 255, case significant; a text that begins the other is smaller.
  order = std::strcmp(texts.first, texts.second);
  return nullptr;
}

}  // namespace

uint16_t run_compare(const char* block) {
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
