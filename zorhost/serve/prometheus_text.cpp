/*
 * Builds a scrape's answer by appending to one string, in the order of the calls. The caller opens
 * a family and then adds its samples; nothing here checks that order or that names are valid. Each
 * sample is a begin_sample(), which writes name and labels, and an end_sample(), which writes the
 * value and ends the line.
 */
#include "prometheus_text.h"

#include <charconv>
#include <cmath>

namespace zor::zorhost::web {
namespace {

// A label value escapes \, " and the line end; a # HELP text \ and the
// line end only.
void append_escaped(std::string& out, std::string_view text, bool quotes) {
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' && quotes) {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

// The shortest text that reads back as the same double; the format's own
// words for the infinities and NaN.
std::string number_text(double value) {
  // to_chars would spell these "nan" and "inf".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the string is built from the range up to end.
  return error == std::errc() ? std::string(text, end) : "NaN";
}

}  // namespace

void prometheus_text::family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  append_escaped(text_, help, false);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void prometheus_text::begin_sample(std::string_view name, labels with, std::string_view le) {
  text_ += name;
  if (with.size() == 0 && le.empty()) return;
  // The first label written, be it an ordinary one or le, opens the brace and later ones get a
  // comma: {store="file",le="0.01"}.
  char separator = '{';
  for (const auto& [label, value] : with) {
    text_ += separator;
    text_ += label;
    text_ += "=\"";
    append_escaped(text_, value, true);
    text_ += '"';
    separator = ',';
  }
  if (!le.empty()) {
    text_ += separator;
    text_ += "le=\"";
    text_ += le;
    text_ += '"';
  }
  text_ += '}';
}

void prometheus_text::end_sample(std::string_view value) {
  text_ += ' ';
  text_ += value;
  text_ += '\n';
}

void prometheus_text::sample(std::string_view name, labels with, double value) {
  begin_sample(name, with);
  end_sample(number_text(value));
}

void prometheus_text::sample(std::string_view name, labels with, uint64_t value) {
  begin_sample(name, with);
  // Printed as an integer, since a double would round counts above 2^53.
  end_sample(std::to_string(value));
}

void prometheus_text::sample(std::string_view name, labels with, int64_t value) {
  begin_sample(name, with);
  end_sample(std::to_string(value));
}

void prometheus_text::histogram(std::string_view name, labels with, std::span<const double> bounds,
                                std::span<const uint64_t> counts, double sum) {
  const std::string base(name);
  uint64_t cumulative = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The format's buckets are cumulative: counts 2, 0, 1 under bounds 0.1 and 0.5 come out as 2,
    // 2 and 3, the last under +Inf. The final total also serves as _count, so the two agree.
    cumulative += counts[i];
    begin_sample(base + "_bucket", with, i < bounds.size() ? number_text(bounds[i]) : "+Inf");
    end_sample(std::to_string(cumulative));
  }
  sample(base + "_sum", with, sum);
  sample(base + "_count", with, cumulative);
}

}  // namespace zor::zorhost::web
