#include "bad_request_screen.h"

#include "report_codes.h"

namespace zor::zorhost {
namespace {

constexpr std::string_view BAD_REQUEST = "Bad CZOR(";
constexpr std::string_view APPEND = "ZOR append too long:";
constexpr std::string_view PRESS_ANY_KEY = "Press any key to continue";

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

std::optional<bad_request> read_bad_request(const host::Host& h) {
  const std::string top = h.row_text(0);
  if (top.compare(0, BAD_REQUEST.size(), BAD_REQUEST) == 0 && top.compare(11, 2, "):") == 0) {
    return bad_request{top.substr(9, 2), trimmed(top.substr(13))};
  }
  if (top.compare(0, APPEND.size(), APPEND) == 0) {
    return bad_request{"", trimmed(top.substr(APPEND.size() + 1))};
  }
  return std::nullopt;
}

bool report_waiting(const host::Host& h) {
  // The cheap look first: this runs after every service of a run.
  if (h.at(1, 0).character != 'P' || (h.at(0, 0).character != 'B' && h.at(0, 0).character != 'Z')) return false;
  return h.row_text(1).compare(0, PRESS_ANY_KEY.size(), PRESS_ANY_KEY) == 0 &&
         read_bad_request(h).has_value();
}

std::string report_in_words(const std::string& module, const bad_request& r,
                            const std::string& request) {
  std::string out = module + " reported ";
  out += r.code.empty() ? "\"append too long\"" : r.code;
  if (!request.empty()) out += " for " + request;
  // The report's excerpt is worth telling only when it is not the request's
  // own beginning (with or without its length digits): "FI=1", "REC=77".
  const bool excerpt = !r.shown.empty() && request.rfind(r.shown, 0) != 0 &&
                       (r.shown.size() < 3 || request.rfind(r.shown.substr(2), 0) != 0);
  if (excerpt) out += " (" + r.shown + ")";
  if (r.code.empty()) return out + ": " + APPEND_REPORT_MEANING;
  const report_code* c = find_report_code(r.code);
  if (c == nullptr) return out + ": a code this zorhost does not know";
  return out + ": " + c->meaning + ". Mend: " + c->mend;
}

}  // namespace zor::zorhost
