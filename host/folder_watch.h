// Tells the file cache which files of the data folder changed, at no system
// call when nothing did.
//
// An inotify descriptor watches the folder. An io_uring poll request waits on
// that descriptor; the kernel posts its completion into memory shared with us,
// and it does so before the write or close that caused the event returns to a
// thread of this process that made the poll request, so a thread that
// rewrites a file and then loads it always sees the change. Checking for news
// is then one load from that shared memory. Where io_uring is not available
// the watch falls back to a non-blocking read of the descriptor on each check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace zor::host {

enum class folder_change {
  content,     // the named file was written, created, removed or renamed
  attributes,  // the named file's attributes changed (time stamps, mode)
  everything,  // events were lost or the folder itself went away
};

class folder_watch {
 public:
  folder_watch() = default;
  ~folder_watch();
  folder_watch(const folder_watch&) = delete;
  folder_watch& operator=(const folder_watch&) = delete;

  // Starts watching `folder`, dropping any earlier watch. False when the
  // folder cannot be watched; active() is then false.
  bool watch(const std::filesystem::path& folder);
  bool active() const { return watch_ >= 0; }

  // True when events may be waiting; costs no system call on the io_uring path.
  bool news() const {
    if (ring_fd_ < 0) return active();
    return __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE) != *cq_head_;
  }

  // Reports every change since the last call. After `everything` with the
  // folder gone, active() is false.
  void collect(const std::function<void(std::string_view name, folder_change)>& report);

 private:
  void close_all();
  bool open_ring();
  void close_ring();
  bool arm();
  void drain(const std::function<void(std::string_view, folder_change)>& report);

  int inotify_ = -1;
  int watch_ = -1;

  int ring_fd_ = -1;
  void* sq_map_ = nullptr;
  std::size_t sq_map_size_ = 0;
  void* cq_map_ = nullptr;
  std::size_t cq_map_size_ = 0;
  void* sqes_map_ = nullptr;
  std::size_t sqes_map_size_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned* sq_mask_ = nullptr;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned* cq_mask_ = nullptr;
  void* cqes_ = nullptr;
};

}  // namespace zor::host
