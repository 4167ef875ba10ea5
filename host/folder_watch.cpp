#include "folder_watch.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zor::host {

namespace {

constexpr uint32_t CONTENT_EVENTS =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t FOLDER_EVENTS = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

}  // namespace

folder_watch::~folder_watch() { close_all(); }

void folder_watch::close_all() {
  close_ring();
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = -1;
  watch_ = -1;
}

bool folder_watch::watch(const std::filesystem::path& folder) {
  close_all();
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return false;
  watch_ = inotify_add_watch(inotify_, folder.c_str(),
                             CONTENT_EVENTS | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR);
  if (watch_ < 0) {
    close_all();
    return false;
  }
  // The poll is armed by the first collect, on the thread that loads files.
  if (!open_ring()) close_ring();
  return true;
}

// A ring of the smallest size; kernels that map the two queues apart are
// left to the read of the descriptor.
bool folder_watch::open_ring() {
  io_uring_params params{};
  int fd = int(syscall(__NR_io_uring_setup, 1, &params));
  if (fd < 0) return false;
  ring_fd_ = fd;
  if (!(params.features & IORING_FEAT_SINGLE_MMAP)) return false;

  ring_map_size_ = std::max<std::size_t>(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                         params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* ring = mmap(nullptr, ring_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                    IORING_OFF_SQ_RING);
  if (ring == MAP_FAILED) return false;
  ring_map_ = ring;
  sqes_map_size_ = params.sq_entries * sizeof(io_uring_sqe);
  void* sqes = mmap(nullptr, sqes_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, IORING_OFF_SQES);
  if (sqes == MAP_FAILED) return false;
  sqes_map_ = sqes;

  auto* base = static_cast<char*>(ring_map_);
  sq_tail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  sq_mask_ = reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  sq_array_ = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  cq_head_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  cq_tail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  return true;
}

void folder_watch::close_ring() {
  if (sqes_map_) munmap(sqes_map_, sqes_map_size_);
  if (ring_map_) munmap(ring_map_, ring_map_size_);
  sqes_map_ = ring_map_ = nullptr;
  if (ring_fd_ >= 0) ::close(ring_fd_);
  ring_fd_ = -1;
  armed_ = false;
}

// One one-shot poll for input on the inotify descriptor. Its completion is
// the news; it is armed again after each drain.
bool folder_watch::arm() {
  unsigned tail = *sq_tail_;
  unsigned index = tail & *sq_mask_;
  auto* sqe = static_cast<io_uring_sqe*>(sqes_map_) + index;
  std::memset(sqe, 0, sizeof *sqe);
  sqe->opcode = IORING_OP_POLL_ADD;
  sqe->fd = inotify_;
  sqe->poll32_events = POLLIN;
  sq_array_[index] = index;
  __atomic_store_n(sq_tail_, tail + 1, __ATOMIC_RELEASE);
  long submitted;
  do {
    submitted = syscall(__NR_io_uring_enter, ring_fd_, 1, 0, 0, nullptr, 0);
  } while (submitted < 0 && errno == EINTR);
  if (submitted != 1) return false;
  armed_ = true;
  armed_by_ = thread_serial();
  return true;
}

void folder_watch::drain(const std::function<void(std::string_view, folder_change)>& report) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
      if (event->mask & IN_Q_OVERFLOW) {
        report({}, folder_change::everything);
      } else if (event->mask & FOLDER_EVENTS) {
        watch_ = -1;
        report({}, folder_change::everything);
      } else if (event->mask & CONTENT_EVENTS) {
        report(name, folder_change::content);
      } else if (event->mask & IN_ATTRIB) {
        report(name, folder_change::attributes);
      }
    }
  }
}

void folder_watch::collect(const std::function<void(std::string_view, folder_change)>& report) {
  if (!news()) return;
  if (ring_fd_ >= 0) {
    // The one poll's completion, whatever its result: the poll is spent.
    unsigned tail = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE);
    if (tail != *cq_head_) {
      __atomic_store_n(cq_head_, tail, __ATOMIC_RELEASE);
      armed_ = false;
    }
  }
  drain(report);
  if (!active()) {
    close_all();
    return;
  }
  // Events that arrive between the drain and the new poll complete the poll
  // at once, so none is missed. While another thread's poll is still out,
  // this thread goes on reading the descriptor.
  if (ring_fd_ >= 0 && !armed_ && !arm()) close_ring();
}

}  // namespace zor::host
