// Tells the file cache which files of the data folder changed, at no system
// call when nothing did.
//
// An inotify descriptor watches the folder, and a one-shot io_uring poll
// (liburing) waits on it. The kernel posts the poll's completion into the
// ring's memory as task work of the thread that armed the poll, which runs
// before that thread's own write or close returns to it; so that thread,
// having rewritten a file, sees the news with one load from shared memory.
// Any other thread, and every thread where io_uring is missing or refused,
// reads the descriptor instead (one non-blocking read), which the kernel
// fills before the write that caused the event returns.
#pragma once

#include <liburing.h>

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
  // whose poll is armed.
  bool news() const {
    if (!armed_ || armed_by_ != thread_serial()) return active();
    return io_uring_cq_ready(&ring_) != 0;
  }

  // Reports every change since the last call. After `everything` with the
  // folder gone, active() is false.
  void collect(const std::function<void(std::string_view name, folder_change)>& report);

 private:
  void close_all();
  void close_ring();
  bool arm();
  void drain(const std::function<void(std::string_view, folder_change)>& report);

  int inotify_ = -1;
  int watch_ = -1;
  io_uring ring_{};
  bool ring_open_ = false;
  // At most one poll is out at a time, armed by this thread. When that
  // thread ends, the kernel cancels the poll some time later.
  bool armed_ = false;
  uint64_t armed_by_ = 0;
};

}  // namespace zor::host
