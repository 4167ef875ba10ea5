#include "serve_access.h"

#include <sys/stat.h>

#include <boost/asio/ip/address.hpp>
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
  // A FIFO would keep the server waiting for a writer, before it listens.
  if (S_ISDIR(st.st_mode)) {
    throw std::runtime_error("--token " + file.string() +
                             " is a folder: name the file that holds the secret");
  }
  if (!S_ISREG(st.st_mode)) {
    throw std::runtime_error("--token " + file.string() + " is " +
                             (S_ISFIFO(st.st_mode) ? "a FIFO" : "no plain file") +
                             ": name the file that holds the secret");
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

// A browser that typed an address asked for it itself; a name is one this
// server was told it is reached by. A name outside the list is a page of
// another site that pointed its own name at this server's address.
bool served_host(std::string_view host, const std::vector<std::string>& names) {
  std::string_view name = host;
  if (name.starts_with('[')) {
    const std::size_t close = name.find(']');
    if (close == std::string_view::npos) return false;
    name = name.substr(1, close - 1);
  } else if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
  }
  if (name.ends_with('.')) name.remove_suffix(1);  // the root's dot: the same name
  if (name.empty()) return false;
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(name), ec);
  if (!ec) return true;
  for (const std::string& served : names) {
    if (same_text_ignoring_case(name, served)) return true;
  }
  return false;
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
