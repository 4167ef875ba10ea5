#include "gs1_ai_table.h"

#include <map>
#include <stdexcept>

namespace zor::zorhost {
namespace {

constexpr auto NONE = gs1_ai::none;
constexpr auto CD = gs1_ai::check_digit;
constexpr auto DATE = gs1_ai::date;

// A row names one AI, or a run of them: `from` to `to` is one more digit
// after the prefix ("41" '0'..'7' is 410 to 417).
// The data is written as the GS1 General Specifications write it: parts
// joined by '+', N X Y Z the character sets, "..20" at most 20, "[...]" a
// part that may be missing.
struct row {
  const char* prefix;
  char from;  // 0: the prefix is the whole AI
  char to;
  const char* format;
  gs1_ai::check_t check;
  bool decimal = false;  // each is followed by a digit 0 to 9 that places the decimal point
};

constexpr row ROWS[] = {
    {"00", 0, 0, "N18", CD},  // SSCC
    {"01", 0, 0, "N14", CD},  // GTIN
    {"02", 0, 0, "N14", CD},  // GTIN of the contained trade items
    {"03", 0, 0, "N14", CD},  // GTIN of a made-to-order item
    {"10", 0, 0, "X..20", NONE},  // batch or lot
    {"11", 0, 0, "N6", DATE},     // production date
    {"12", 0, 0, "N6", DATE},     // due date
    {"13", 0, 0, "N6", DATE},     // packaging date
    {"15", 0, 0, "N6", DATE},     // best before
    {"16", 0, 0, "N6", DATE},     // sell by
    {"17", 0, 0, "N6", DATE},     // expiry
    {"20", 0, 0, "N2", NONE},     // variant
    {"21", 0, 0, "X..20", NONE},  // serial number
    {"22", 0, 0, "X..20", NONE},  // consumer product variant
    {"235", 0, 0, "X..28", NONE},
    {"240", 0, 0, "X..30", NONE},
    {"241", 0, 0, "X..30", NONE},
    {"242", 0, 0, "N..6", NONE},
    {"243", 0, 0, "X..20", NONE},
    {"250", 0, 0, "X..30", NONE},
    {"251", 0, 0, "X..30", NONE},
    {"253", 0, 0, "N13+[X..17]", CD},  // GDTI
    {"254", 0, 0, "X..20", NONE},
    {"255", 0, 0, "N13+[N..12]", CD},  // GCN
    {"30", 0, 0, "N..8", NONE},         // variable count
    // Trade measures: the fourth digit places the decimal point.
    {"31", '0', '6', "N6", NONE, true},  // 310n to 316n: net weight kg, lengths, areas, volumes
    {"32", '0', '9', "N6", NONE, true},  // the same in imperial units
    {"33", '0', '7', "N6", NONE, true},  // logistic measures
    {"34", '0', '9', "N6", NONE, true},
    {"35", '0', '7', "N6", NONE, true},
    {"36", '0', '9', "N6", NONE, true},
    {"37", 0, 0, "N..8", NONE},  // count of trade items
    {"390", '0', '9', "N..15", NONE},
    {"391", '0', '9', "N3+N..15", NONE},
    {"392", '0', '9', "N..15", NONE},
    {"393", '0', '9', "N3+N..15", NONE},
    {"394", '0', '3', "N4", NONE},
    {"395", '0', '5', "N6", NONE},
    {"400", 0, 0, "X..30", NONE},
    {"401", 0, 0, "X..30", NONE},
    {"402", 0, 0, "N17", CD},
    {"403", 0, 0, "X..30", NONE},
    {"41", '0', '7', "N13", CD},  // GLNs: ship to, bill to, ..., (414) a physical location
    {"420", 0, 0, "X..20", NONE},
    {"421", 0, 0, "N3+X..9", NONE},
    {"422", 0, 0, "N3", NONE},
    {"423", 0, 0, "N3+[N..12]", NONE},
    {"424", 0, 0, "N3", NONE},
    {"425", 0, 0, "N3+[N..12]", NONE},
    {"426", 0, 0, "N3", NONE},
    {"427", 0, 0, "X..3", NONE},
    {"4300", 0, 0, "X..35", NONE},
    {"4301", 0, 0, "X..35", NONE},
    {"430", '2', '6', "X..70", NONE},
    {"4307", 0, 0, "X2", NONE},
    {"4308", 0, 0, "X..30", NONE},
    {"4309", 0, 0, "N20", NONE},
    {"4310", 0, 0, "X..35", NONE},
    {"4311", 0, 0, "X..35", NONE},
    {"431", '2', '6', "X..70", NONE},
    {"4317", 0, 0, "X2", NONE},
    {"4318", 0, 0, "X..20", NONE},
    {"4319", 0, 0, "X..30", NONE},
    {"4320", 0, 0, "X..35", NONE},
    {"432", '1', '3', "N1", NONE},
    {"4324", 0, 0, "N10", NONE},
    {"4325", 0, 0, "N10", NONE},
    {"4326", 0, 0, "N6", NONE},
    {"433", '0', '3', "N6+[X1]", NONE},  // temperatures, a '-' after a negative one
    {"7001", 0, 0, "N13", NONE},
    {"7002", 0, 0, "X..30", NONE},
    {"7003", 0, 0, "N10", NONE},
    {"7004", 0, 0, "N..4", NONE},
    {"7005", 0, 0, "X..12", NONE},
    {"7006", 0, 0, "N6", NONE},
    {"7007", 0, 0, "N6..12", NONE},
    {"7008", 0, 0, "X..3", NONE},
    {"7009", 0, 0, "X..10", NONE},
    {"7010", 0, 0, "X..2", NONE},
    {"7011", 0, 0, "N6+[N..4]", NONE},
    {"702", '0', '2', "X..20", NONE},
    {"7023", 0, 0, "X..30", NONE},
    {"703", '0', '9', "N3+X..27", NONE},
    {"7040", 0, 0, "N1+X3", NONE},
    {"7041", 0, 0, "X..4", NONE},
    {"71", '0', '6', "X..20", NONE},  // national healthcare reimbursement numbers
    {"723", '0', '9', "X2+X..28", NONE},
    {"7240", 0, 0, "X..20", NONE},
    {"7241", 0, 0, "N2", NONE},
    {"7242", 0, 0, "X..25", NONE},
    {"7250", 0, 0, "N8", NONE},
    {"7251", 0, 0, "N12", NONE},
    {"7252", 0, 0, "N1", NONE},
    {"7253", 0, 0, "X..40", NONE},
    {"7254", 0, 0, "X..40", NONE},
    {"7255", 0, 0, "X..10", NONE},
    {"7256", 0, 0, "X..90", NONE},
    {"7257", 0, 0, "X..70", NONE},
    {"7258", 0, 0, "N1+X1+N1", NONE},
    {"7259", 0, 0, "X..40", NONE},
    {"8001", 0, 0, "N14", NONE},
    {"8002", 0, 0, "X..20", NONE},
    {"8003", 0, 0, "N14+[X..16]", CD},  // GRAI
    {"8004", 0, 0, "X..30", NONE},
    {"8005", 0, 0, "N6", NONE},
    {"8006", 0, 0, "N14+N2+N2", CD},
    {"8007", 0, 0, "X..34", NONE},
    {"8008", 0, 0, "N8+[N..4]", NONE},
    {"8009", 0, 0, "X..50", NONE},
    {"8010", 0, 0, "Y..30", NONE},
    {"8011", 0, 0, "N..12", NONE},
    {"8012", 0, 0, "X..20", NONE},
    {"8013", 0, 0, "X..25", NONE},
    {"8014", 0, 0, "X..25", NONE},
    {"8017", 0, 0, "N18", CD},
    {"8018", 0, 0, "N18", CD},
    {"8019", 0, 0, "N..10", NONE},
    {"8020", 0, 0, "X..25", NONE},
    {"8026", 0, 0, "N14+N2+N2", CD},
    {"8030", 0, 0, "Z..90", NONE},
    {"8110", 0, 0, "X..70", NONE},
    {"8111", 0, 0, "N4", NONE},
    {"8112", 0, 0, "X..70", NONE},
    {"8200", 0, 0, "X..70", NONE},
    {"90", 0, 0, "X..30", NONE},
    {"9", '1', '9', "X..90", NONE},  // company internal
};

// The two-digit starts of the predefined-length table: these elements are
// never followed by a separator, as their length is known.
constexpr std::string_view PREDEFINED[] = {"00", "01", "02", "03", "04", "11", "12", "13",
                                           "14", "15", "16", "17", "18", "19", "20", "31",
                                           "32", "33", "34", "35", "36", "41"};

bool is_predefined(std::string_view ai) {
  for (auto p : PREDEFINED) {
    if (ai.substr(0, 2) == p) return true;
  }
  return false;
}

gs1_part parse_part(std::string_view text) {
  const bool optional = text.size() >= 2 && text.front() == '[' && text.back() == ']';
  if (optional) text = text.substr(1, text.size() - 2);
  if (text.size() < 2) throw std::logic_error("gs1 table: bad part");
  gs1_part p{};
  switch (text[0]) {
    case 'N': p.charset = gs1_charset::digits; break;
    case 'X': p.charset = gs1_charset::cset82; break;
    case 'Y': p.charset = gs1_charset::cset39; break;
    case 'Z': p.charset = gs1_charset::cset64; break;
    default: throw std::logic_error("gs1 table: bad character set");
  }
  const std::string_view length = text.substr(1);
  const auto dots = length.find("..");
  if (dots == std::string_view::npos) {
    p.min = p.max = std::stoul(std::string(length));
  } else {
    p.min = dots == 0 ? 1 : std::stoul(std::string(length.substr(0, dots)));
    p.max = std::stoul(std::string(length.substr(dots + 2)));
  }
  if (optional) p.min = 0;
  return p;
}

std::vector<gs1_part> parse_format(std::string_view format) {
  std::vector<gs1_part> parts;
  while (!format.empty()) {
    const auto plus = format.find('+');
    parts.push_back(parse_part(format.substr(0, plus)));
    format = plus == std::string_view::npos ? std::string_view{} : format.substr(plus + 1);
  }
  return parts;
}

void add(std::map<std::string, gs1_ai, std::less<>>& table, std::string ai, const row& r) {
  gs1_ai entry{ai, parse_format(r.format), is_predefined(ai), r.check};
  table.emplace(std::move(ai), std::move(entry));
}

const std::map<std::string, gs1_ai, std::less<>>& table() {
  static const auto built = [] {
    std::map<std::string, gs1_ai, std::less<>> t;
    for (const row& r : ROWS) {
      const std::string prefix = r.prefix;
      if (!r.from) {
        add(t, prefix, r);
        continue;
      }
      for (char c = r.from; c <= r.to; ++c) {
        if (!r.decimal) {
          add(t, prefix + c, r);
          continue;
        }
        for (char n = '0'; n <= '9'; ++n) add(t, prefix + c + n, r);
      }
    }
    return t;
  }();
  return built;
}

}  // namespace

std::size_t gs1_ai::min_length() const {
  std::size_t n = 0;
  for (const auto& p : parts) n += p.min;
  return n;
}

std::size_t gs1_ai::max_length() const {
  std::size_t n = 0;
  for (const auto& p : parts) n += p.max;
  return n;
}

const gs1_ai* gs1_ai_at(std::string_view text) {
  const auto& t = table();
  for (std::size_t n = 2; n <= 4 && n <= text.size(); ++n) {
    if (auto it = t.find(text.substr(0, n)); it != t.end()) return &it->second;
  }
  return nullptr;
}

std::size_t gs1_ai_length(std::string_view first_two) {
  const auto& t = table();
  auto it = t.lower_bound(first_two);
  if (it == t.end() || it->first.compare(0, 2, first_two) != 0) return 0;
  return it->first.size();
}

}  // namespace zor::zorhost
