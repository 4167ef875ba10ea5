// The code page of the panel screen's bytes above 127: help files and
// scanned data may carry them, and the front ends draw each as the
// character it stands for in that code page (CP437 unless told otherwise).
// The cells keep the bytes; only the drawing changes.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace zor::zorhost {

inline constexpr const char* DEFAULT_CHARSET = "CP437";

class charset {
 public:
  // Any single-byte code page iconv knows, by its name ("CP437",
  // "ISO-8859-15", "CP1252"). Throws std::invalid_argument with the reason.
  explicit charset(std::string_view name);

  const std::string& name() const { return name_; }

  // The character a cell's byte is drawn as: bytes under 128 are ASCII;
  // a byte the code page leaves undefined, or makes a control character,
  // is drawn as '?'.
  char32_t code_point(unsigned char byte) const { return points_[byte]; }
  // The same in UTF-8, as a browser is sent it.
  const std::string& utf8(unsigned char byte) const { return utf8_[byte]; }

  // Text in UTF-8 (a browser's, a UTF-8 terminal's) as the code page's
  // bytes, as a module is given it: a character the code page lacks, or a
  // byte that is no UTF-8, becomes '?'.
  std::string from_utf8(std::string_view text) const;

 private:
  std::string name_;
  std::array<char32_t, 256> points_{};
  std::array<std::string, 256> utf8_;
  std::map<char32_t, char> bytes_of_;  // the inverse, for from_utf8
};

}  // namespace zor::zorhost
