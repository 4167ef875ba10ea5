#include "host/folder_watch.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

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
  // Without the ring, news() is true whenever the watch is active and each
  // check reads the descriptor.
  if (!open_ring() || !arm()) close_ring();
  return true;
}

bool folder_watch::open_ring() {
  io_uring_params params{};
  int fd = int(syscall(__NR_io_uring_setup, 2, &params));
  if (fd < 0) return false;
  ring_fd_ = fd;

  sq_map_size_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  cq_map_size_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  bool single = params.features & IORING_FEAT_SINGLE_MMAP;
  if (single) sq_map_size_ = cq_map_size_ = std::max(sq_map_size_, cq_map_size_);
  sq_map_ = mmap(nullptr, sq_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                 IORING_OFF_SQ_RING);
  if (sq_map_ == MAP_FAILED) {
    sq_map_ = nullptr;
    return false;
  }
  if (single) {
    cq_map_ = sq_map_;
  } else {
    cq_map_ = mmap(nullptr, cq_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                   IORING_OFF_CQ_RING);
    if (cq_map_ == MAP_FAILED) {
      cq_map_ = nullptr;
      return false;
    }
  }
  sqes_map_size_ = params.sq_entries * sizeof(io_uring_sqe);
  sqes_map_ = mmap(nullptr, sqes_map_size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                   IORING_OFF_SQES);
  if (sqes_map_ == MAP_FAILED) {
    sqes_map_ = nullptr;
    return false;
  }
  auto* sq = static_cast<char*>(sq_map_);
  auto* cq = static_cast<char*>(cq_map_);
  sq_tail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
  sq_mask_ = reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
  sq_array_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
  cq_head_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
  cq_tail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
  cq_mask_ = reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
  cqes_ = cq + params.cq_off.cqes;
  return true;
}

void folder_watch::close_ring() {
  if (sqes_map_) munmap(sqes_map_, sqes_map_size_);
  if (cq_map_ && cq_map_ != sq_map_) munmap(cq_map_, cq_map_size_);
  if (sq_map_) munmap(sq_map_, sq_map_size_);
  sqes_map_ = cq_map_ = sq_map_ = nullptr;
  if (ring_fd_ >= 0) ::close(ring_fd_);
  ring_fd_ = -1;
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
  sqe->user_data = 1;
  sq_array_[index] = index;
  __atomic_store_n(sq_tail_, tail + 1, __ATOMIC_RELEASE);
  long submitted;
  do {
    submitted = syscall(__NR_io_uring_enter, ring_fd_, 1, 0, 0, nullptr, 0);
  } while (submitted < 0 && errno == EINTR);
  return submitted == 1;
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
    unsigned head = *cq_head_;
    while (head != __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE)) ++head;
    __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
  }
  drain(report);
  if (!active()) {
    close_all();
    return;
  }
  // Events that arrive between the drain and the new poll complete the poll
  // at once, so none is missed.
  if (ring_fd_ >= 0 && !arm()) close_ring();
}

}  // namespace zor::host
