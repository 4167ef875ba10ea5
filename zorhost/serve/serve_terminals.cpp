/*
 * Hands out numbered ids, each with a random claim, and checks the pairs presented later. A map in
 * memory mirrors a text file that only grows: the constructor loads it, and claimed() answers from
 * the map alone. give_new() locks and reloads the file, appends a line, and enters the pair in the
 * map only once that line is flushed.
 */
#include "serve_terminals.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "serve_access.h"

namespace zor::zorhost::web {
namespace {

constexpr std::size_t CLAIM_BYTES = 16;

std::string new_claim() {
  std::random_device random;  // the kernel's random source
  static const char hex[] = "0123456789abcdef";
  std::string claim;
  for (std::size_t i = 0; i < CLAIM_BYTES; ++i) {
    // Each byte becomes two hex digits, so a claim is 32 characters without a space or newline,
    // which would break the file's line format.
    const unsigned byte = random() & 0xFF;
    claim += hex[byte >> 4];
    claim += hex[byte & 0xF];
  }
  return claim;
}

[[noreturn]] void failed(const std::filesystem::path& file, const char* what) {
  throw std::runtime_error(file.string() + ": cannot " + what + " the terminal ids: " +
                           std::strerror(errno));
}

}  // namespace

terminal_ids::terminal_ids(std::filesystem::path file, std::string prefix, std::size_t width)
    : file_(std::move(file)), prefix_(std::move(prefix)), width_(width) {
  load();
}

void terminal_ids::load() {
  claims_.clear();
  std::ifstream in(file_);
  if (!in) {
    // A file that does not exist yet leaves the map empty; give_new() creates it.
    if (errno != ENOENT && std::filesystem::exists(file_)) failed(file_, "read");
    return;
  }
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) claims_[line.substr(0, space)] = line.substr(space + 1);
  }
}

std::optional<std::string> terminal_ids::claimed(std::string_view presented) const {
  const std::size_t space = presented.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto it = claims_.find(presented.substr(0, space));
  if (it == claims_.end() || !same_secret(presented.substr(space + 1), it->second)) return std::nullopt;
  return it->first;
}

terminal_ids::terminal terminal_ids::give_new() {
  // Under a lock, with what another server on the folder gave meanwhile.
  const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) failed(file_, "keep");
  // Closes the descriptor on return and on every throw below, which also releases the lock.
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close_it{fd};
  if (flock(fd, LOCK_EX) != 0) failed(file_, "lock");
  load();
  unsigned long highest = 0;
  for (const auto& [id, claim] : claims_) {
    // The length check keeps a bare "T-" from reaching stoul with no digits. With prefix "T" and
    // width 3, T-007 and T-012 make 12 the highest, so the next id is T-013; after T-999 comes
    // T-1000, as width only pads.
    if (id.size() > prefix_.size() + 1 && id.starts_with(prefix_ + "-")) {
      const std::string number = id.substr(prefix_.size() + 1);
      if (number.find_first_not_of("0123456789") == std::string::npos) {
        highest = std::max(highest, std::stoul(number));
      }
    }
  }
  std::string number = std::to_string(highest + 1);
  if (number.size() < width_) number.insert(0, width_ - number.size(), '0');
  terminal t{prefix_ + "-" + number, new_claim()};
  const std::string line = t.id + " " + t.claim + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || fsync(fd) != 0) {
    failed(file_, "keep");
  }
  claims_[t.id] = t.claim;
  return t;
}

}  // namespace zor::zorhost::web
