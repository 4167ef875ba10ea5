// Tells the file cache which files of the data folder changed, at no system
// call when nothing did.
//
// An inotify descriptor watches the folder. An io_uring poll request waits on
// that descriptor; the kernel posts its completion into memory shared with us
// as task work of the thread that armed the poll, which runs before that
// thread's own write or close returns to it. So the thread that armed the
// poll, having rewritten a file, sees the news with one load from shared
// memory. Any other thread, and every thread where io_uring is missing or
// refused, reads the descriptor instead (one non-blocking read), which the
// kernel fills before the write that caused the event returns.
#pragma once

#include <atomic>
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

// A number that no other thread of the process has had or will have (thread
// ids are handed out again once a thread has ended).
inline uint64_t thread_serial() {
  static std::atomic<uint64_t> next{1};
  thread_local const uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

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

  // True when events may be waiting; costs no system call on the thread
  // whose poll request is armed.
  bool news() const {
    if (!armed_ || armed_by_ != thread_serial()) return active();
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

  // The ring: one mapping for both queues, and the submission entries.
  int ring_fd_ = -1;
  void* ring_map_ = nullptr;
  std::size_t ring_map_size_ = 0;
  void* sqes_map_ = nullptr;
  std::size_t sqes_map_size_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned* sq_mask_ = nullptr;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  // At most one poll request is out at a time, armed by this thread. When
  // that thread ends, the kernel cancels the poll some time later.
  bool armed_ = false;
  uint64_t armed_by_ = 0;
};

}  // namespace zor::host
