#include "serve_access.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace zor::zorhost::web {
namespace {

constexpr std::size_t TOKEN_MIN = 12;

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The secret's file holds it on its first line; others must not read it.
std::string read_token(const std::filesystem::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    throw std::runtime_error("--token " + file.string() + ": " + std::strerror(errno));
  }
  if (st.st_mode & (S_IROTH | S_IWOTH)) {
    throw std::runtime_error("--token " + file.string() +
                             " may be read by anyone: chmod o-rw it first");
  }
  std::ifstream in(file);
  std::string token;
  if (!in || !std::getline(in, token)) {
    throw std::runtime_error("--token " + file.string() + ": cannot read it");
  }
  while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
  if (token.size() < TOKEN_MIN) {
    throw std::runtime_error("--token " + file.string() + ": the secret has fewer than " +
                             std::to_string(TOKEN_MIN) + " characters");
  }
  return token;
}

// The same time for every guess of the same length, so a guess's time
// tells nothing about how much of it was right.
bool same_secret(std::string_view given, std::string_view secret) {
  unsigned char difference = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(secret[i]));
  }
  return difference == 0;
}

// A page of another site must not open sessions with the operator's
// browser: the WebSocket's Origin is the page's own, the host the browser
// asked for (a reverse proxy passes the browser's Host on).
bool own_origin(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (origin.substr(0, scheme.size()) == scheme) {
      return same_text_ignoring_case(origin.substr(scheme.size()), host);
    }
  }
  return false;
}

// A browser's text as the log may show it: one line, at most 80 characters.
std::string loggable(std::string_view text) {
  std::string out(text.substr(0, 80));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace zor::zorhost::web
