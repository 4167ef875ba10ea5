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
      throw std::invalid_argument("iconv knows no character set \"" + from +
                                  "\" (iconv -l lists them)");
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

  // Text converted whole; where iconv meets a byte it cannot take, `bad`
  // is told of it, and the byte is passed over.
  template <typename Bad>
  std::string all(std::string_view text, Bad bad) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    std::string in(text);
    char* in_at = in.data();
    std::size_t in_left = in.size();
    while (in_left > 0) {
      char chunk[256];
      char* out_at = chunk;
      std::size_t out_left = sizeof chunk;
      const bool failed = iconv(cd_, &in_at, &in_left, &out_at, &out_left) ==
                          static_cast<std::size_t>(-1);
      out.append(chunk, sizeof chunk - out_left);
      if (failed && errno != E2BIG) {
        bad(out);
        ++in_at;
        --in_left;
      }
    }
    return out;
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
  for (int b = 128; b < 256; ++b) {
    if (points_[static_cast<std::size_t>(b)] != U'?') {
      bytes_of_.emplace(points_[static_cast<std::size_t>(b)], static_cast<char>(b));
    }
  }
  if (!any) {
    throw std::invalid_argument("\"" + name_ +
                                "\" is no code page of one byte a character: none of the bytes "
                                "128 to 255 stands for a character in it");
  }
}

std::string charset::from_utf8(std::string_view text) const {
  // Through UTF-32, which holds every character, to the code page's bytes.
  conversion to_points("UTF-8", "UTF-32LE");
  const std::string four = to_points.all(text, [](std::string& out) { out.append("?\0\0\0", 4); });
  std::string bytes;
  for (std::size_t i = 0; i + 4 <= four.size(); i += 4) {
    const auto* u = reinterpret_cast<const unsigned char*>(four.data() + i);
    const char32_t c = char32_t(u[0]) | char32_t(u[1]) << 8 | char32_t(u[2]) << 16 |
                       char32_t(u[3]) << 24;
    if (c < 128) {
      bytes += static_cast<char>(c);
    } else {
      auto found = bytes_of_.find(c);
      bytes += found == bytes_of_.end() ? '?' : found->second;
    }
  }
  return bytes;
}

}  // namespace zor::zorhost
