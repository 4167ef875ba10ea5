// INTMATH: signed 16-bit arithmetic on two host variables; the result is
// appended to host variable 1.
#include "frame/host_services.h"
#include "frame/reports.h"
#include "frame/request_fields.h"
#include "utility/decimal_text.h"
#include "utility/utility_commands.h"
#include "utility/variable_pair.h"

namespace zor {

namespace {

constexpr variable_pair_layout VARIABLES = integer_pair(21, 12, 20);
constexpr uint16_t RESULT_VARIABLE = 1;

report::code<report::INTMATH> check(const char* block, char& op, int16_t& first, int16_t& second) {
  variable_pair texts{};
  if (auto code = read_variable_pair(block, VARIABLES, texts)) return code;
  op = char_at(block, 16);
  if (op != '+' && op != '-' && op != '*' && op != '/') return report::C5;
  first = integer_value(texts.first);
  second = integer_value(texts.second);
  if (op == '/' && second == 0) return report::C6;
  return {};
}

// Computed wide, then wrapped to 16 bits. -32768 / -1 does not fit: it wraps
// to -32768 like every other overflow here (it is also what -32768 * -1
// gives), so a script sees one rule for all four operators.
int16_t compute(char op, int16_t first, int16_t second) {
  int32_t wide = 0;
  switch (op) {
    case '+': wide = int32_t{first} + second; break;
    case '-': wide = int32_t{first} - second; break;
    case '*': wide = int32_t{first} * second; break;
    default: wide = int32_t{first} / second; break;  // truncates toward zero
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(wide)));
}

}  // namespace

uint16_t run_intmath(const char* block) {
  char op = 0;
  int16_t first = 0;
  int16_t second = 0;
  if (auto code = check(block, op, first, second)) {
    report_bad_request<report::INTMATH>(block, code);
    return 0;
  }
  decimal_buffer text;
  // The append's answer is not looked at: a full variable just keeps its text.
  AppendVariable(RESULT_VARIABLE, decimal_text(compute(op, first, second), text));
  return 0;
}

}  // namespace zor
