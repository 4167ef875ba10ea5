#include "report_codes.h"

#include <algorithm>
#include <iterator>

namespace zor::zorhost {
namespace {

constexpr const char* LAYOUT = "lay the request out with zor.fields at the command's block positions";
constexpr const char* YES_NO = "write Y or N (capital letters; only the first character counts)";
constexpr const char* NO_VALUE =
    "write the value right after the \"=\"; a comma or blank there ends it empty";
constexpr const char* RECORD_MISSING =
    "add the record, keeping the help file in ascending order (zorhost check names the records "
    "the lookup misses), or check SET_HEL FILE= and the data folder";

// In the order of the manual: utility commands, field definitions, panel
// runs, help texts.
constexpr report_code TABLE[] = {
    {"M1", "any", "no command of that name", "check the command's spelling; UTILMOD has no panel commands"},

    {"D1", "DICOUNT", "the request is shorter than 21 characters", LAYOUT},
    {"D2", "DICOUNT", "the counter number must be 1 to 32", "write the counter as two digits at positions 20-21"},
    {"D3", "DICOUNT", "action S needs the variable number at positions 31-32", LAYOUT},
    {"D4", "DICOUNT", "action S: the variable number must be 1 to 19", "name a host variable 1 to 19"},
    {"D5", "DICOUNT", "the action must be S, D, I or R", "write the action letter at position 10"},

    {"C1", "COMPARE, CMP_INT, INTMATH",
     "the request is shorter than the command's layout (COMPARE 36, CMP_INT 28, INTMATH 21 characters)",
     LAYOUT},
    {"C2", "COMPARE, CMP_INT, INTMATH", "the first host variable cannot be read", "name a host variable 0 to 99"},
    {"C3", "COMPARE, CMP_INT, INTMATH", "the second host variable cannot be read", "name a host variable 0 to 99"},
    {"C4", "COMPARE, CMP_INT", "the sense letter is not one the command takes (COMPARE S or N, CMP_INT A, N or S)",
     "write the sense letter at its block position"},
    {"C5", "COMPARE, CMP_INT, INTMATH", "the operator is not one the command takes",
     "write EQ, NE, LT, LE, GT or GE (INTMATH: + - * /)"},
    {"C6", "INTMATH", "division by zero", "check the second value before dividing"},

    {"U2", "CHKUNIQ", "action V: the request is shorter than 24 characters", LAYOUT},
    {"U3", "CHKUNIQ", "action V: the host variable cannot be read", "name a host variable 0 to 99"},
    {"U4", "CHKUNIQ", "the list number must be 1 or 2", "write 1 or 2 at the list's block position"},
    {"U5", "CHKUNIQ", "action R: the request is shorter than 22 characters", LAYOUT},

    {"E1", "TM_DATE", "the request is shorter than 52 characters", LAYOUT},
    {"E2", "TM_DATE", "the time variable number must be 1 to 19", "name a host variable 1 to 19"},
    {"E3", "TM_DATE", "the date variable number must be 1 to 19", "name a host variable 1 to 19"},
    {"E4", "TM_DATE", "the hour format must be 12 or 24", "write 12 or 24 at the hour format's position"},
    {"E5", "TM_DATE", "the date style must be AMER or EURO", "write AMER or EURO at position 35"},

    {"P2", "POPUPWN", "action C: the request is shorter than 23 characters", LAYOUT},
    {"P3", "POPUPWN", "the line count must be 1 to 16", "write two digits 01 to 16 at positions 16-17"},
    {"P4", "POPUPWN", "action R: the request is shorter than 9 characters", LAYOUT},

    {"F1", "TRANMSG", "the request is shorter than 10 characters", LAYOUT},
    {"V3", "V_DELAY", "the request is longer than 13 characters", "give the delay in at most 3 digits"},
    {"W2", "WAIT_UV", "the request is shorter than 22 characters", LAYOUT},
    {"W3", "WAIT_UV", "the host variable cannot be read", "name a host variable 0 to 99"},

    {"Z1", "SET_FIE", "neither VAR= nor HELP= names the definition",
     "write SET_FIE HELP=n (a help-file record) or SET_FIE VAR=n (a host variable)"},
    {"Z2", "SET_FIE", "VAR= or HELP= gives no usable number (a variable that cannot be read, or a record outside 1 to 9999)",
     "name a host variable 0 to 99 or a record 1 to 9999"},
    {"Zj", "SET_FIE", "the help file has no such record, or cannot be loaded", RECORD_MISSING},
    {"Zs", "SET_FIE", "the record is longer than the 129 characters a definition can hold",
     "shorten the definition: leave out keywords that only repeat their defaults"},
    {"Z3", "SET_FIE", "FI= is missing", "start the definition with FI=n"},
    {"Z4", "SET_FIE", "FI= has no value", NO_VALUE},
    {"Z5", "SET_FIE", "FI= must be 1 to 20", "number the fields 1 to 20"},
    {"Z6", "SET_FIE", "INPUT= is missing", "add INPUT= with the field's input type"},
    {"Z7", "SET_FIE", "INPUT= has no value", NO_VALUE},
    {"Z8", "SET_FIE", "INPUT= must be AI, AIALPHA, ALPHA, NUM, AINUM, DATE_AMER, DATE_EURO, TIME_STD or PASSWORD",
     "write one of the input types in full"},
    {"Z9", "SET_FIE", "LEN= is missing", "add LEN= with the field's length"},
    {"ZA", "SET_FIE", "LEN= has no value", NO_VALUE},
    {"ZB", "SET_FIE", "LEN= must be 1 to 39", "a signed number field counts its sign: LEN=-5 takes four digits"},
    {"ZC", "SET_FIE", "ROW= is missing", "add ROW=, counted from 1 at the top"},
    {"ZD", "SET_FIE", "ROW= has no value", NO_VALUE},
    {"ZE", "SET_FIE", "ROW= must be 1 to 20", "rows count from 1; the panel's fields stand on rows 1 to 20"},
    {"ZF", "SET_FIE", "COL= is missing", "add COL=, counted from 1 at the left"},
    {"ZG", "SET_FIE", "COL= has no value", NO_VALUE},
    {"ZH", "SET_FIE", "COL= must be 1 to 39", "columns count from 1"},
    {"ZI", "SET_FIE", "VERT= has no value", NO_VALUE},
    {"ZO", "SET_FIE", "VERT= names no rule (0, B, e, i, E, I, F, R, S or T)", "write the rule's letter first"},
    {"ZK", "SET_FIE", "VERT=F, R or S needs the number of its first record", "write VERT=F,400 or VERT=R,410,411"},
    {"ZL", "SET_FIE", "VERT=: the first record number must be 1 to 9999", "name a help-file record"},
    {"ZM", "SET_FIE", "VERT=R or S needs a second record number", "write VERT=R,410,411"},
    {"ZN", "SET_FIE", "VERT=: the second record number must be 1 to 9999", "name a help-file record"},
    {"ZJ", "SET_FIE", "VERT=T: the prefix has more than 2 characters", "write the prefix joined to the T: VERT=T37"},
    {"ZP", "SET_FIE", "MODE= has no value", NO_VALUE},
    {"ZQ", "SET_FIE", "MODE= must be F or V", "F: the field must be filled; V: any length"},
    {"ZR", "SET_FIE", "REQ= has no value", NO_VALUE},
    {"ZS", "SET_FIE", "REQ= must be Y or N", YES_NO},
    {"ZT", "SET_FIE", "KEEPDI= has no value", NO_VALUE},
    {"ZU", "SET_FIE", "KEEPDI= must be Y or N", YES_NO},
    {"Zq", "SET_FIE", "MANDI= has no value", NO_VALUE},
    {"Zr", "SET_FIE", "MANDI= must be Y or N", YES_NO},
    {"ZV", "SET_FIE", "EDIT= has no value", NO_VALUE},
    {"ZW", "SET_FIE", "EDIT= must be Y or N", YES_NO},
    {"ZX", "SET_FIE", "RUV= has no value", NO_VALUE},
    {"ZY", "SET_FIE", "RUV= must be 1 to 19", "name a host variable 1 to 19 for the result"},
    {"ZZ", "SET_FIE", "PUV= has no value", NO_VALUE},
    {"Za", "SET_FIE", "PUV=: the host variable cannot be read or holds more than 40 characters",
     "name a host variable 0 to 99 holding at most 40 characters"},
    {"Zb", "SET_FIE", "VERF= has no value", NO_VALUE},
    {"Zc", "SET_FIE", "VERF=: the file name has more than 8 characters", "name the file without .VAL, in at most 8 characters"},
    {"Zd", "SET_FIE", "HELP= has no first record number", "write HELP=200,203"},
    {"Ze", "SET_FIE", "HELP=: the first record number must be 1 to 9999", "name a help-file record"},
    {"Zf", "SET_FIE", "HELP= has no second record number", "write HELP=200,203"},
    {"Zg", "SET_FIE", "HELP=: the second record number must be 1 to 9999", "name a help-file record"},
    {"Zm", "SET_FIE", "SCRN= has no first record number", "write SCRN=300,320"},
    {"Zn", "SET_FIE", "SCRN=: the first record number must be 1 to 9999", "name a help-file record"},
    {"Zo", "SET_FIE", "SCRN= has no second record number", "write SCRN=300,320"},
    {"Zp", "SET_FIE", "SCRN=: the second record number must be 1 to 9999", "name a help-file record"},
    {"Zh", "SET_FIE", "DI= has no value", NO_VALUE},
    {"Zi", "SET_FIE", "DI= has more than 4 characters",
     "write at most 4 characters; DI= is also found at the end of KEEPDI= and MANDI=: put DI= first"},
    {"Zl", "SET_HEL", "FILE= is missing", "write SET_HEL FILE=NAME"},
    {"Zk", "SET_HEL", "FILE= has no file name, or one longer than 13 characters", "name the file in at most 13 characters"},

    {"X1", "EXEC_PA", "neither VAR= nor HELP= names the run settings",
     "write EXEC_PA HELP=n (a help-file record) or EXEC_PA VAR=n (a host variable)"},
    {"X2", "EXEC_PA", "VAR= or HELP= gives no usable number (a variable that cannot be read, or a record outside 1 to 9999)",
     "name a host variable 0 to 99 or a record 1 to 9999"},
    {"XN", "EXEC_PA", "the help file has no such record, or cannot be loaded", RECORD_MISSING},
    {"X3", "EXEC_PA", "TOE= has no value", NO_VALUE},
    {"X4", "EXEC_PA", "TOE= must be A, N, S or T", "write the time-out action's letter"},
    {"X5", "EXEC_PA", "ERET= has no value", NO_VALUE},
    {"X6", "EXEC_PA", "ERET= must be A, N or S", "write the exit scheme's letter"},
    {"X7", "EXEC_PA", "CON= has no value", NO_VALUE},
    {"X8", "EXEC_PA", "CON= must be Y or N", YES_NO},
    {"XV", "EXEC_PA", "MULT= has no value", NO_VALUE},
    {"XW", "EXEC_PA", "MULT= must be Y or N", YES_NO},
    {"X9", "EXEC_PA", "L= has no value", NO_VALUE},
    {"XA", "EXEC_PA", "L= must be Y or N", YES_NO},
    {"XB", "EXEC_PA", "CNP= has no value", NO_VALUE},
    {"XC", "EXEC_PA", "CNP= must be Y or N", YES_NO},
    {"XD", "EXEC_PA", "T= has no value", "write the time-out in seconds; T= is also found inside ERET= and MULT=: put T= first"},
    {"XO", "EXEC_PA", "HVR= has no value", NO_VALUE},
    {"XP", "EXEC_PA", "HVR= must be 10 to 19", "name a host variable 10 to 19"},
    {"XF", "EXEC_PA", "SF= has no value", NO_VALUE},
    {"XG", "EXEC_PA", "SF= must name a defined field, 1 to 20", "define the field before the run, or start on another"},
    {"XX", "EXEC_PA", "REASON= has no value", NO_VALUE},
    {"XY", "EXEC_PA", "REASON= must be 0 to 19", "name a host variable 0 to 19 for the reason"},
    {"XH", "EXEC_PA", "no field of the panel is defined", "define the fields with SET_FIE first (CLEAR_P clears them)"},
    {"XJ", "EXEC_PA", "a field's result variable cannot be written", "name a writable host variable with RUV="},
    {"XI", "EXEC_PA", "a field's result does not fit its host variable (129 characters)",
     "clear the result variables before the run; fields that share one follow one another in it"},
    {"XU", "EXEC_PA", "the format record that VERT=F names is missing", RECORD_MISSING},
    {"XL", "EXEC_PA", "the lower bound record of VERT=R is missing or holds no number", RECORD_MISSING},
    {"XM", "EXEC_PA", "the upper bound record of VERT=R is missing or holds no number", RECORD_MISSING},
    {"XQ", "EXEC_PA", "the one-time help text in the HVR= variable has no first record number", "write HELP=first,last in the variable"},
    {"XR", "EXEC_PA", "the one-time help text's first record number must be 1 to 9999", "name a help-file record"},
    {"XS", "EXEC_PA", "the one-time help text in the HVR= variable has no second record number", "write HELP=first,last in the variable"},
    {"XT", "EXEC_PA", "the one-time help text's second record number must be 1 to 9999", "name a help-file record"},

    {"Y2", "help texts", "the help file has no record 16, the prompt line of a help box (or cannot be loaded)",
     "add record 16, e.g. \"0016 Press ENTER to go on\""},
    {"Y3", "VERT=B, VERT=T", "a value with a check digit has 15 characters or more", "give the field a length of at most 14"},
};

}  // namespace

std::span<const report_code> report_codes() { return TABLE; }

const report_code* find_report_code(std::string_view code) {
  auto it = std::find_if(std::begin(TABLE), std::end(TABLE),
                         [code](const report_code& r) { return code == r.code; });
  return it == std::end(TABLE) ? nullptr : &*it;
}

std::string report_codes_markdown() {
  std::string out = "| Code | Command | Meaning | Usual mend |\n|---|---|---|---|\n";
  for (const report_code& r : TABLE) {
    out += std::string("| ") + r.code + " | " + r.command + " | " + r.meaning + " | " + r.mend + " |\n";
  }
  return out;
}

}  // namespace zor::zorhost
