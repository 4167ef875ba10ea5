#include "scan_elements.h"

#include <cctype>
#include <cstring>

#include "gs1_ai_table.h"
#include "quoted_text.h"
#include "zor/module.h"

namespace zor::zorhost {
namespace {

constexpr char GS = '\x1d';
constexpr char RS = '\x1e';
constexpr char EOT = '\x04';
constexpr std::string_view ENVELOPE = "[)>\x1e";

// The AIM symbology identifiers of the GS1 symbologies.
constexpr std::string_view GS1_IDENTIFIERS[] = {"]C1", "]e0", "]d2", "]Q3"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in_charset(char c, gs1_charset set) {
  const bool alnum = is_digit(c) || (c >= 'A' && c <= 'Z');
  switch (set) {
    case gs1_charset::digits: return is_digit(c);
    case gs1_charset::cset39: return alnum || c == '#' || c == '-' || c == '/';
    case gs1_charset::cset64:
      return alnum || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '=';
    case gs1_charset::cset82:
      return alnum || (c >= 'a' && c <= 'z') || (c != '\0' && std::strchr("!\"%&'()*+,-./:;<=>?_", c));
  }
  return false;
}

std::string at_byte(std::size_t offset) { return " at byte " + std::to_string(offset + 1); }

std::string named(std::string_view ai) { return "(" + std::string(ai) + ")"; }

// The data of one AI against its parts; the words for what is wrong, or "".
// `offset` is the byte of the AI in the scan.
std::string check_data(const gs1_ai& ai, std::string_view data, std::size_t offset) {
  const std::string element = named(ai.ai) + at_byte(offset);
  const std::size_t min = ai.min_length(), max = ai.max_length();
  if (data.empty()) return element + " has no data";
  if (data.size() < min || data.size() > max) {
    std::string words = element + " has " + std::to_string(data.size()) + " characters, ";
    if (min == max) {
      words += "not " + std::to_string(min);
    } else if (data.size() < min) {
      words += "fewer than " + std::to_string(min);
    } else {
      words += "more than " + std::to_string(max);
    }
    // A predefined length is read as such, so only the others run on into the next element.
    if (data.size() > max && !ai.predefined) words += ": is a separator missing after it?";
    return words;
  }
  // Fixed parts take their lengths; only a last part varies.
  std::size_t at = 0;
  for (const auto& part : ai.parts) {
    const std::size_t n = part.min == part.max ? part.min : std::min(part.max, data.size() - at);
    for (std::size_t i = at; i < at + n; ++i) {
      if (!in_charset(data[i], part.charset)) {
        return element + " holds " + quoted_text(data.substr(i, 1)) + at_byte(offset + ai.ai.size() + i) +
               (part.charset == gs1_charset::digits ? ", where only digits belong"
                                                    : ", a character GS1 data does not use");
      }
    }
    at += n;
  }
  return "";
}

// A GS1 element string from `text`, whose first byte is byte `base` of the scan.
std::string split_gs1(std::string_view text, std::size_t base, std::vector<ScanElement>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // A separator where none is needed (at the start, doubled, after a
    // predefined length, at the end) carries nothing: scanners send them, so
    // they are passed over rather than refused.
    if (text[i] == GS) {
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    const gs1_ai* ai = gs1_ai_at(rest);
    if (!ai) {
      if (rest.size() < 2 || !is_digit(rest[0]) || !is_digit(rest[1])) {
        return "no AI" + at_byte(base + i) + ", but " + quoted_text(rest.substr(0, 4));
      }
      std::size_t length = gs1_ai_length(rest.substr(0, 2));
      if (length == 0) length = 2;
      std::size_t digits = 0;
      while (digits < length && digits < rest.size() && is_digit(rest[digits])) ++digits;
      return "unknown AI " + named(rest.substr(0, digits)) + at_byte(base + i);
    }
    const std::size_t start = ai->ai.size();
    std::size_t end = rest.find(GS, start);
    if (end == std::string_view::npos) end = rest.size();
    if (ai->predefined) end = std::min(end, start + ai->max_length());
    const std::string_view data = rest.substr(start, end - start);
    if (auto words = check_data(*ai, data, base + i); !words.empty()) return words;
    out.push_back({ai->ai, std::string(data)});
    i += end;
  }
  if (out.empty()) return "the GS1 scan holds no element";
  return "";
}

// A data identifier: up to three digits and a capital letter.
std::size_t data_identifier_length(std::string_view element) {
  std::size_t digits = 0;
  while (digits < element.size() && digits < 3 && is_digit(element[digits])) ++digits;
  if (digits < element.size() && element[digits] >= 'A' && element[digits] <= 'Z') return digits + 1;
  return 0;
}

// Format 06's data: elements of a data identifier and its data, GS between.
std::string split_data_identifiers(std::string_view text, std::size_t base,
                                   std::vector<ScanElement>& out) {
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find(GS, i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view element = text.substr(i, end - i);
    // As in a GS1 string, a doubled separator carries nothing.
    if (!element.empty()) {
      const std::size_t length = data_identifier_length(element);
      if (length == 0) {
        return "no data identifier" + at_byte(base + i) + ", but " + quoted_text(element.substr(0, 4));
      }
      if (length == element.size()) {
        return "data identifier " + named(element) + at_byte(base + i) + " has no data";
      }
      // GS1 lengths all fit a device message; a data identifier's data has no bound of its own.
      if (element.size() > ZOR_MESSAGE_TEXT_MAX) {
        return "data identifier " + named(element.substr(0, length)) + at_byte(base + i) + " is " +
               std::to_string(element.size()) + " characters long, more than a device message takes (" +
               std::to_string(ZOR_MESSAGE_TEXT_MAX) + ")";
      }
      out.push_back({std::string(element.substr(0, length)), std::string(element.substr(length))});
    }
    i = end + 1;
  }
  return "";
}

// An ISO/IEC 15434 message: "[)>" RS, then formats, each its two-digit
// indicator, GS, its data and RS, then EOT. `text` starts after the header.
std::string split_envelope(std::string_view text, std::size_t base, std::vector<ScanElement>& out) {
  std::size_t i = 0;
  while (true) {
    if (i == text.size()) return "the 15434 envelope has no trailer (RS EOT)";
    if (text[i] == EOT) {
      if (out.empty()) return "the 15434 envelope holds no element";
      if (i + 1 != text.size()) return "bytes after the 15434 envelope's end" + at_byte(base + i + 1);
      return "";
    }
    const std::string_view indicator = text.substr(i, 2);
    if (indicator != "05" && indicator != "06") {
      return "15434 format " + quoted_text(indicator) + at_byte(base + i) +
             " is not split here: formats 05 (GS1) and 06 (data identifiers) are";
    }
    if (i + 2 >= text.size() || text[i + 2] != GS) {
      return "15434 format " + std::string(indicator) + at_byte(base + i) + " has no GS after its number";
    }
    const std::size_t start = i + 3;
    const std::size_t end = text.find(RS, start);
    if (end == std::string_view::npos) {
      return "the 15434 envelope has no trailer (RS EOT) after format " + std::string(indicator) +
             at_byte(base + i);
    }
    const std::string_view data = text.substr(start, end - start);
    const std::size_t before = out.size();
    auto words = indicator == "05" ? split_gs1(data, base + start, out)
                                   : split_data_identifiers(data, base + start, out);
    if (!words.empty()) return words;
    if (out.size() == before) return "15434 format " + std::string(indicator) + at_byte(base + i) + " is empty";
    i = end + 1;
  }
}

}  // namespace

std::optional<ScanFormat> scan_format_named(std::string_view name) {
  if (name == "auto") return ScanFormat::automatic;
  if (name == "gs1") return ScanFormat::gs1;
  if (name == "15434") return ScanFormat::iso15434;
  if (name == "plain") return ScanFormat::plain;
  return std::nullopt;
}

std::string ScanElement::message() const { return identifier + data; }

SplitScan split_scan(std::string_view scan, ScanFormat format) {
  SplitScan split;
  if (format == ScanFormat::plain) return split;
  // Any AIM symbology identifier ("]" letter digit) may come before an envelope.
  std::size_t body = 0;
  bool gs1 = false;
  if (scan.size() >= 3 && scan[0] == ']' && std::isalpha(static_cast<unsigned char>(scan[1])) &&
      is_digit(scan[2])) {
    body = 3;
    for (auto id : GS1_IDENTIFIERS) gs1 = gs1 || scan.substr(0, 3) == id;
  }
  const std::string_view rest = scan.substr(body);
  if (rest.starts_with(ENVELOPE)) {
    split.multi = true;
    split.error = split_envelope(rest.substr(ENVELOPE.size()), body + ENVELOPE.size(), split.elements);
  } else if (format != ScanFormat::iso15434 && (gs1 || (format == ScanFormat::gs1 && body == 0))) {
    split.multi = true;
    split.error = split_gs1(rest, body, split.elements);
  }
  if (!split.error.empty()) split.elements.clear();
  return split;
}

std::string left_out_words(const std::vector<ScanElement>& left_out) {
  std::string words;
  for (const auto& e : left_out) {
    words += words.empty() ? "left out: " : ", ";
    words += named(e.identifier) + " " + e.data;
  }
  return words;
}

}  // namespace zor::zorhost
