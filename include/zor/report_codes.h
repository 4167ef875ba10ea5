/*
** zor/report_codes.h: every code of a module's bad-request report
** ("Bad CZOR(cc):"), where it may be shown, its meaning and its usual mend.
** The codes are defined once, in zor/report_codes.def; this header makes
** them the module's constants and the hosts' table (C++20).
**
** A code's type names the places that show it. A function that reports takes
** the codes of its own place only, so a code shown in the wrong place does
** not compile. The meanings and mends are data the module never uses: they
** stay out of its binary.
*/
#ifndef ZOR_REPORT_CODES_H
#define ZOR_REPORT_CODES_H

#include <cstddef>
#include <cstdint>

namespace zor::report {

/* Where a report is made: a command, or a part of a panel run (the places of
** zor/report_codes.def, each one bit). */
#define ZOR_REPORT_CODE(name, where, meaning, mend)
#define ZOR_REPORT_PLACE(name, words) name##_BIT,
enum place_bit : uint32_t {
#include "zor/report_codes.def"
  PLACE_COUNT
};
#undef ZOR_REPORT_PLACE
static_assert(PLACE_COUNT <= 32, "a set of places is 32 bits");

#define ZOR_REPORT_PLACE(name, words) name = 1u << name##_BIT,
enum place : uint32_t {
#include "zor/report_codes.def"
};
#undef ZOR_REPORT_PLACE
using places = uint32_t; /* a set of places */

/* The places' names as the table's "Command" column shows them, bit by bit. */
#define ZOR_REPORT_PLACE(name, words) words,
inline constexpr const char* PLACE_NAMES[] = {
#include "zor/report_codes.def"
};
#undef ZOR_REPORT_PLACE
#undef ZOR_REPORT_CODE

/*
** A code that places `Where` may show, or no code (empty). A code converts
** to any set of its own places: the check COMPARE and CMP_INT share may give
** C1 (shown by COMPARE, CMP_INT and INTMATH), never C6 (INTMATH's alone).
*/
template <places Where>
class code {
 public:
  constexpr code() = default;
  template <places Of>
    requires((Where & ~Of) == 0)
  constexpr code(code<Of> other) : text{other.text[0], other.text[1], '\0'} {}

  explicit constexpr operator bool() const { return text[0] != '\0'; }
  friend constexpr bool operator==(code a, code b) {
    return a.text[0] == b.text[0] && a.text[1] == b.text[1];
  }

  char text[3] = {}; /* the two characters and a zero */

 private:
  template <places>
  friend class code;
  friend struct made;
  explicit constexpr code(const char (&two)[3]) : text{two[0], two[1], '\0'} {}
};

/* Only the table makes codes. */
struct made {
  template <places Where>
  static constexpr code<Where> as(const char (&two)[3]) {
    return code<Where>(two);
  }
};

/* The mends many codes share. */
inline constexpr const char* LAYOUT = "lay the request out with zor.fields at the command's block positions";
inline constexpr const char* YES_NO = "write Y or N (capital letters; only the first character counts)";
inline constexpr const char* NO_VALUE =
    "write the value right after the \"=\"; a comma or blank there ends it empty";
inline constexpr const char* RECORD_MISSING =
    "add the record, keeping the help file in ascending order (zorhost check names the records "
    "the lookup misses), or check SET_HEL FILE= and the data folder";

/* Each code as a constant named by its two characters: report::ZE. */
#define ZOR_REPORT_PLACE(name, words)
#define ZOR_REPORT_CODE(name, where, meaning, mend) \
  inline constexpr code<(where)> name = made::as<(where)>(#name);
#include "zor/report_codes.def"
#undef ZOR_REPORT_CODE

/* The table, in the order of the manual. */
struct row {
  char code[3];
  places where;
  const char* meaning; /* what was wrong, as a sentence fragment: "ROW= must be 1 to 20" */
  const char* mend;    /* what usually puts it right */
};
inline constexpr row TABLE[] = {
#define ZOR_REPORT_CODE(name, where, meaning, mend) {#name, (where), meaning, mend},
#include "zor/report_codes.def"
#undef ZOR_REPORT_CODE
#undef ZOR_REPORT_PLACE
};
inline constexpr std::size_t CODE_COUNT = sizeof TABLE / sizeof TABLE[0];

}  // namespace zor::report

#endif /* ZOR_REPORT_CODES_H */
