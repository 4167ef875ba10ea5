#include "file_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zor::host {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool regular_file(const std::filesystem::path& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first entry of the folder (in byte order) whose name matches `name`
// without regard to letter case, as on the platform the panels come from,
// and that `accept` takes; empty when none does. False when the folder
// cannot be read.
template <typename Accept>
bool first_matching(const std::filesystem::path& folder, std::string_view name, Accept accept,
                    std::string& best) {
  best.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view candidate = item->d_name;
    if (same_letters(candidate, name) && (best.empty() || candidate < best) && accept(candidate))
      best = candidate;
  }
  ::closedir(dir);
  return true;
}

// The file a name means: the name itself when it exists, else the first
// regular file of the folder whose name matches.
std::filesystem::path resolve(const std::filesystem::path& folder, const std::string& name) {
  struct stat info;
  std::filesystem::path exact = folder / name;
  if (regular_file(exact, info)) return exact;
  std::string best;
  const auto is_file = [&](std::string_view candidate) { return regular_file(folder / candidate, info); };
  first_matching(folder, name, is_file, best);
  return best.empty() ? std::filesystem::path{} : folder / best;
}

// Whether `path`, all links followed, is a file inside `folder` (also
// followed).
bool resolves_inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  char* real_folder = ::realpath(folder.c_str(), nullptr);
  char* real_path = ::realpath(path.c_str(), nullptr);
  bool inside = false;
  if (real_folder && real_path) {
    const std::string_view f(real_folder), p(real_path);
    inside = p.size() > f.size() && p.substr(0, f.size()) == f && p[f.size()] == '/';
  }
  std::free(real_folder);
  std::free(real_path);
  return inside;
}

int64_t mtime_ns(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The records of the file open as `fd`, of `expected` bytes when it does
// not change meanwhile, cut as they are read into `image`. Read, not
// mapped: a file cut short while it is mapped would end the host with
// SIGBUS. Pieces of 128 KiB are cut while they are in the cache. False when
// it cannot be read, or its image would be larger than the 4 GiB less a
// byte that LoadFile can report (reading stops there).
bool read_records(int fd, std::size_t expected, page_buffer& image) {
  constexpr std::size_t PIECE = std::size_t(128) << 10;
  record_cutter cutter;
  image.set_size(0);
  // A byte more: the NUL of a last line without a line end.
  if (!image.reserve(std::min<std::size_t>(expected, UINT32_MAX) + 1)) return false;
  for (;;) {
    if (image.capacity() - cutter.next() < 2) {  // the file grew
      image.set_size(cutter.next());
      if (!image.reserve(image.capacity() + image.capacity() / 2)) return false;
    }
    const std::size_t room = std::min(PIECE, image.capacity() - cutter.next() - 1);
    const ssize_t got = ::read(fd, image.data() + cutter.next(), room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    cutter.take(image.data(), std::size_t(got));
    if (cutter.next() > UINT32_MAX) return false;
  }
  image.set_size(cutter.finish(image.data()));
  return image.size() <= UINT32_MAX;
}

}  // namespace

bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name != ".";
}

void file_cache::set_folder(const std::filesystem::path& folder) {
  folder_ = folder;
  entries_.clear();
  last_name_ = nullptr;
  last_entry_ = nullptr;
  watch_.watch(folder_);
}

void file_cache::take_news() {
  if (!watch_.active()) {
    // The folder was not there to watch, or went away: try again, and until
    // a watch holds, every load checks its file.
    if (!folder_.empty()) watch_.watch(folder_);
    for (auto& [name, e] : entries_) e.state = std::max(e.state, freshness::check_stat);
    return;
  }
  watch_.collect([this](std::string_view changed, folder_change change) {
    for (auto& [name, e] : entries_) {
      if (change == folder_change::everything || change == folder_change::content) {
        if (change == folder_change::everything || same_letters(name, changed)) e.state = freshness::reread;
      } else if (same_letters(name, changed)) {
        e.state = std::max(e.state, freshness::check_stat);
      }
    }
  });
  if (!watch_.active())
    for (auto& [name, e] : entries_) e.state = freshness::reread;
}

bool file_cache::read_into(entry& e, const std::filesystem::path& path) {
  // Non-blocking, so that a pipe put where a file was never holds the host.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    // This load is the one that may drop the old image: the index over it
    // stops first, then the file's text goes into the old image's memory.
    e.index.clear();
    ok = read_records(fd, std::size_t(info.st_size), e.image);
  }
  ::close(fd);
  ++disk_reads_;
  if (!ok) return false;
  struct stat link;
  e.watched = info.st_nlink == 1 && ::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode);
  e.path = path;
  e.size = uint64_t(info.st_size);
  e.mtime_ns = mtime_ns(info);
  return true;
}

// What an image just read or checked stays: fresh until the folder reports
// a change, or checked again at the next load when the folder may not.
file_cache::freshness file_cache::settled(const entry& e) {
  return e.watched ? freshness::fresh : freshness::check_stat;
}

file_cache::entry* file_cache::refresh(const std::string& name) {
  take_news();
  auto [it, inserted] = entries_.try_emplace(name);
  entry& e = it->second;
  last_name_ = &it->first;
  last_entry_ = &e;
  if (e.loaded && e.state == freshness::fresh) return &e;

  std::filesystem::path path = resolve(folder_, name);
  e.outside = !links_outside_ && !path.empty() && !resolves_inside(folder_, path);
  if (e.outside) path.clear();
  struct stat info;
  if (e.loaded && e.state == freshness::check_stat && path == e.path && regular_file(path, info) &&
      uint64_t(info.st_size) == e.size && mtime_ns(info) == e.mtime_ns) {
    e.state = settled(e);
    return &e;
  }
  // The next load of this name is the one that may drop the old image.
  e.loaded = !path.empty() && read_into(e, path);
  if (!e.loaded) {
    e.index.release();
    e.image.release();
    return nullptr;
  }
  e.state = settled(e);
  return &e;
}

load_status file_cache::load(const char* name, const char** image, uint32_t* size) {
  static const char empty_image[1] = {'\0'};
  // Fast path: the same file again with no change reported in the folder.
  if (last_entry_ && watch_.active() && !watch_.news() && last_entry_->loaded &&
      last_entry_->state == freshness::fresh && std::strcmp(name, last_name_->c_str()) == 0) {
    *image = last_entry_->image.empty() ? empty_image : last_entry_->image.data();
    *size = uint32_t(last_entry_->image.size());
    return load_status::loaded;
  }
  std::string_view checked(name, strnlen(name, 256));
  if (checked.size() == 256 || !plain_file_name(checked)) return load_status::refused;
  if (folder_.empty()) return load_status::unavailable;  // no folder, no files
  entry* e = refresh(std::string(checked));
  if (!e) return last_entry_->outside ? load_status::refused : load_status::unavailable;
  *image = e->image.empty() ? empty_image : e->image.data();
  *size = uint32_t(e->image.size());
  return load_status::loaded;
}

std::string file_cache::problem(const char* name) const {
  const std::string_view checked(name, strnlen(name, 256));
  if (checked.size() == 256) return "the name is longer than 255 characters";
  if (!plain_file_name(checked)) return "the name reaches outside the data folder";
  if (folder_.empty()) return "no data folder is set";
  const std::string plain(checked);
  if (auto it = entries_.find(plain); it != entries_.end() && it->second.outside)
    return "it is a link to a file outside the data folder (--no-links-outside)";
  // The entry the name means, of any kind: the name itself, else the first
  // whose name matches without regard to letter case.
  std::filesystem::path path = folder_ / plain;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    std::string best;
    if (!first_matching(folder_, plain, [](std::string_view) { return true; }, best))
      return "the data folder " + folder_.string() + " cannot be read: " + std::strerror(errno);
    if (best.empty()) return "there is no such file in " + folder_.string();
    path = folder_ / best;
  }
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);  // e.g. a dangling link
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "it could not be read";
}

load_status file_cache::find(const char* name, std::string_view value, bool& present) {
  const char* image;
  uint32_t size;
  load_status status = load(name, &image, &size);
  if (status != load_status::loaded) return status;
  entry& e = *last_entry_;
  // Verification files are meant to be sorted; the index does not rely on
  // it. It is built on a thread of its own, so that the first lookup in a
  // large file changed just now costs a scan, not the table's build; an
  // image under 32 KiB (some 3,000 records) is indexed at once, which takes
  // less than starting a thread.
  constexpr std::size_t SMALL_IMAGE = std::size_t(32) << 10;
  if (!e.index.built()) {
    if (e.image.size() < SMALL_IMAGE)
      e.index.build(e.image.bytes());
    else
      e.index.build_in_background(e.image.bytes());
  }
  present = e.index.contains(value);
  return load_status::loaded;
}

}  // namespace zor::host
