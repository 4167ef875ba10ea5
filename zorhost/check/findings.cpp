/*
 * Collects what the checks report and turns it into text, one line a finding or a JSON array.
 * Messages are made printable as they come in, so both output forms start from the same plain
 * ASCII; file names and codes are stored as given and escaped only for JSON. Sorting works on a
 * copy and leaves the collection in the order of reporting.
 */
#include "check/findings.h"

#include <algorithm>
#include <cstdio>

namespace zor::zorhost::check {
namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Record texts quoted in a finding may hold any byte: control bytes and
// bytes outside ASCII are shown as \xNN, so that a line stays one line of
// plain text (and the JSON valid).
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The byte 0xE9 becomes the four characters \xE9; a backslash already in the text stays as it
    // is.
    if (b < 0x20 || b >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(b));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

const char* word(severity s) { return s == severity::error ? "error" : "warning"; }

}  // namespace

void findings::error(const std::string& file, int line, std::string text, std::string code) {
  all_.push_back({file, line, severity::error, printable(text), std::move(code)});
}

void findings::warning(const std::string& file, int line, std::string text, std::string code) {
  all_.push_back({file, line, severity::warning, printable(text), std::move(code)});
}

std::vector<finding> findings::sorted() const {
  std::vector<finding> out = all_;
  std::stable_sort(out.begin(), out.end(), [](const finding& a, const finding& b) {
    // Names compare byte by byte, so B.VAL comes before a.val.
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return out;
}

std::string as_line(const finding& f) {
  return f.file + ":" + std::to_string(f.line) + ": " + word(f.level) + ": " + f.text;
}

std::string as_json(const std::vector<finding>& all) {
  std::string out = "[";
  for (size_t i = 0; i < all.size(); ++i) {
    const finding& f = all[i];
    out += i ? ",\n " : "\n ";
    out += "{\"file\": " + json_string(f.file) + ", \"line\": " + std::to_string(f.line) +
           ", \"severity\": \"" + word(f.level) + "\", \"message\": " + json_string(f.text) +
           ", \"code\": " + (f.code.empty() ? "null" : json_string(f.code)) + "}";
  }
  // An empty list comes out as [] and a line end.
  return out + (all.empty() ? "]\n" : "\n]\n");
}

}  // namespace zor::zorhost::check
