/*
 * Measures the help records a field's verification rule points at against the cells the field has.
 * check_field_rules takes the panel's fields one at a time and picks the check by verify_type; a
 * type without a case here passes in silence. The checks only read the field settings and the help
 * records, and run no command. Records are looked up through by_number, so where a number stands
 * twice in the file the first one counts. Errors carry the line of the field's definition, not
 * that of the record, and those about length propose a LEN= that would fit.
 */
#include "check/field_rules.h"

#include <cstring>

namespace zor::zorhost::check {
namespace {

// Both number types count, because both give up their first cell to the sign; the range and check
// digit rules depend on this.
bool is_number(const zor::field& f) { return f.input_type == INPUT_NUM || f.input_type == INPUT_AINUM; }

// The LEN= that gives the field `width` cells, its sign and decimals kept.
std::string len_text(const zor::field& f, int width) {
  // A signed field with two decimals and width 6 gives LEN=-6.2, an unsigned one without decimals
  // LEN=6. A negative precision stands for no decimal part, so a precision of 0 still prints as
  // ".0".
  return std::string("LEN=") + (f.is_signed ? "-" : "") + std::to_string(width) +
         (f.precision >= 0 ? "." + std::to_string(f.precision) : "");
}

std::string field_words(const defined_field& d) {
  return "an INPUT=" + std::string(INPUT_TYPE_WORDS[d.f.input_type]) + " field of " +
         len_text(d.f, d.f.length);
}

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  // In a text of blanks alone there is no first character, and substr would throw on npos.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

const help_record* record_of(const help_file& help, int number) {
  auto it = help.by_number.find(number);
  return it == help.by_number.end() ? nullptr : &it->second;
}

// A number's first cell is its sign position: the operator types the digits
// and the decimal mark into the cells after it, and the sign, if any, goes
// into it. Any other field takes its whole width.
void check_range_bound(const help_file& help, const defined_field& d, int record, const char* which,
                       findings& out) {
  const help_record* r = record_of(help, record);
  if (r == nullptr) return;  // told as a missing record
  std::string bound = trimmed(r->text);
  const bool number = is_number(d.f);
  std::string typed = bound;
  if (number && !typed.empty() && (typed[0] == '-' || typed[0] == '+')) typed.erase(0, 1);
  // A number of LEN=4 has room for 3 characters. The bound -1500 loses its sign, leaves 4 and is
  // reported; the proposed width is 5, with the sign position added back.
  const int room = number ? d.f.length - 1 : d.f.length;
  if (static_cast<int>(typed.size()) <= room) return;
  const int width = static_cast<int>(typed.size()) + (number ? 1 : 0);
  out.error(help.file.shown, d.line,
            "field " + std::to_string(d.number) + ": VERT=R: the " + which + " bound " + bound +
                " (record " + record_name(record) + ") has " + std::to_string(typed.size()) +
                " characters, and " + field_words(d) + " takes " + std::to_string(room) +
                (number ? " after its sign position" : "") +
                ": the operator cannot type it; make it " + len_text(d.f, width) +
                ", or give a bound the field holds");
}

void check_list(const help_file& help, const defined_field& d, findings& out) {
  // The map is ordered by number, so gaps in the range are stepped over, and a range that ends
  // below its start checks nothing. Each value that is too long gets its own error.
  for (auto it = help.by_number.lower_bound(d.f.verify_from);
       it != help.by_number.end() && it->first <= d.f.verify_to; ++it) {
    // Not trimmed, unlike a range bound: blanks at the end of the record count towards the length.
    const std::string& text = it->second.text;
    if (static_cast<int>(text.size()) <= d.f.length) continue;
    out.error(help.file.shown, d.line,
              "field " + std::to_string(d.number) + ": VERT=S: the list value " + text + " (record " +
                  record_name(it->first) + ") has " + std::to_string(text.size()) +
                  " characters, and " + field_words(d) + " holds " + std::to_string(d.f.length) +
                  ": it can never be chosen; make it " + len_text(d.f, static_cast<int>(text.size())) +
                  ", or shorten the value");
  }
}

// The format is matched character by character along the value: a "*" takes
// the rest, and the value's characters past the format's end go unchecked.
void check_format(const help_file& help, const defined_field& d, findings& out) {
  const help_record* r = record_of(help, d.f.verify_from);
  if (r == nullptr) return;  // told as a missing record
  const std::string& format = r->text;
  const size_t star = format.find('*');
  // Only what stands before the first * counts: AB12* checks 4 characters, and a format that
  // begins with * checks none. On a field of LEN=3 those 4 give the error, which proposes LEN=4.
  const int checked = static_cast<int>(star == std::string::npos ? format.size() : star);
  const std::string field = "field " + std::to_string(d.number) + ": VERT=F: the format " + format +
                            " (record " + record_name(d.f.verify_from) + ") checks " +
                            std::to_string(checked) + " characters";
  if (checked > d.f.length) {
    out.error(help.file.shown, d.line,
              field + ", and " + field_words(d) + " holds " + std::to_string(d.f.length) +
                  ": its last " + std::to_string(checked - d.f.length) +
                  " are never met; make it " + len_text(d.f, checked) + ", or shorten the format");
  } else if (d.f.mode == 'F' && star == std::string::npos && checked < d.f.length) {
    // A format of 3 characters without a * on a fixed field of LEN=5 leaves 2 unchecked. This is a
    // warning, since values can still pass.
    out.warning(help.file.shown, d.line,
                field + ", and the field always holds " + std::to_string(d.f.length) +
                    " (MODE=F): its last " + std::to_string(d.f.length - checked) +
                    " go unchecked; lengthen the format, or end it with * to say the rest is free");
  }
}

// The caller must have made sure that the field is a number. The rule then fails whatever is
// typed, so no help record is looked up.
void check_digit_on_number(const help_file& help, const defined_field& d, findings& out) {
  const bool b = d.f.verify_type == 'B';
  out.error(help.file.shown, d.line,
            "field " + std::to_string(d.number) + ": VERT=" + (b ? "B" : "T") + " can never pass on " +
                field_words(d) + ": a typed number keeps its sign position, a blank, as its first "
                "character, so every typed value is refused with message " + (b ? "5" : "6") +
                "; make the field INPUT=" + (d.f.input_type == INPUT_AINUM ? "AIALPHA" : "ALPHA") +
                ", which keeps the digits as typed");
}

}  // namespace

void check_field_rules(const help_file& help, const panel_definition& panel, findings& out) {
  for (const defined_field& d : panel.fields) {
    switch (d.f.verify_type) {
      case 'R':
        check_range_bound(help, d, d.f.verify_from, "lower", out);
        check_range_bound(help, d, d.f.verify_to, "upper", out);
        break;
      case 'S':
        check_list(help, d, out);
        break;
      case 'F':
        check_format(help, d, out);
        break;
      case 'B':
      case 'T':
        if (is_number(d.f)) check_digit_on_number(help, d, out);
        break;
      default:
        break;
    }
  }
}

}  // namespace zor::zorhost::check
