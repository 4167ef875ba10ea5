#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zor::zorhost {
namespace {

// One iconv conversion from the code page, closed on every way out.
class conversion {
 public:
  conversion(const std::string& from, const char* to) : cd_(iconv_open(to, from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::invalid_argument("iconv knows no character set \"" + from + "\" (iconv -l lists them)");
    }
  }
  ~conversion() { iconv_close(cd_); }
  conversion(const conversion&) = delete;
  conversion& operator=(const conversion&) = delete;

  // The byte alone converted, or empty where the code page has no character for it.
  std::string of(unsigned char byte) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each byte
    char in[1] = {static_cast<char>(byte)};
    char out[16];
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1, out_left = sizeof out;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
      return {};
    }
    return std::string(out, sizeof out - out_left);
  }

 private:
  iconv_t cd_;
};

bool drawable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c != 0xFFFD && c <= 0x10FFFF;
}

}  // namespace

charset::charset(std::string_view name) : name_(name) {
  // iconv takes an empty name for the locale's own character set.
  if (name_.empty()) throw std::invalid_argument("name a code page, such as CP437");
  conversion wide(name_, "UTF-32LE"), narrow(name_, "UTF-8");
  for (int b = 0; b < 128; ++b) {
    points_[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
    utf8_[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
  }
  bool any = false;
  for (int b = 128; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string four = wide.of(byte);
    char32_t c = U'?';
    std::string text = "?";
    // One character, not a control: a code page of one byte a character.
    if (four.size() == 4) {
      const auto* u = reinterpret_cast<const unsigned char*>(four.data());
      const char32_t got = char32_t(u[0]) | char32_t(u[1]) << 8 | char32_t(u[2]) << 16 |
                           char32_t(u[3]) << 24;
      if (drawable(got)) {
        c = got;
        text = narrow.of(byte);
        any = true;
      }
    }
    points_[byte] = c;
    utf8_[byte] = text;
  }
  if (!any) {
    throw std::invalid_argument("\"" + name_ +
                                "\" is no code page of one byte a character: none of the bytes "
                                "128 to 255 stands for a character in it");
  }
}

}  // namespace zor::zorhost
