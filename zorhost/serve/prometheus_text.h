// The Prometheus text exposition format, version 0.0.4, as a scrape is
// answered: families of samples, each family's # HELP and # TYPE first.
// No Debian package holds a C++ client of it; the format is a few lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zor::zorhost::web {

class prometheus_text {
 public:
  using labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;
  static constexpr std::string_view CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";

  // A family's # HELP and # TYPE ("counter", "gauge" or "histogram"); its
  // samples follow, before the next family.
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(std::string_view name, labels with, double value);
  void sample(std::string_view name, labels with, uint64_t value);
  void sample(std::string_view name, labels with, int64_t value);
  // A histogram's samples from `counts` per bucket, not cumulative: one for
  // each of `bounds` (in increasing order) and the last for beyond them all.
  void histogram(std::string_view name, labels with, std::span<const double> bounds,
                 std::span<const uint64_t> counts, double sum);

  const std::string& text() const { return text_; }

 private:
  void begin_sample(std::string_view name, labels with, std::string_view le = {});
  void end_sample(std::string_view value);

  std::string text_;
};

}  // namespace zor::zorhost::web
