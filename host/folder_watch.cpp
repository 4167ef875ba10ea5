#include "folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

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

void folder_watch::close_ring() {
  if (ring_open_) io_uring_queue_exit(&ring_);
  ring_open_ = false;
  armed_ = false;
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
  // Without io_uring (an old kernel, a sandbox that refuses it) every look
  // reads the descriptor.
  ring_open_ = io_uring_queue_init(1, &ring_, 0) == 0;
  return true;
}

// One one-shot poll for input on the inotify descriptor. Its completion is
// the news; it is armed again after each drain.
bool folder_watch::arm() {
  io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
  if (!sqe) return false;
  io_uring_prep_poll_add(sqe, inotify_, POLLIN);
  int submitted;
  do {
    submitted = io_uring_submit(&ring_);
  } while (submitted == -EINTR);
  if (submitted != 1) return false;
  armed_ = true;
  armed_by_ = thread_serial();
  return true;
}

void folder_watch::drain(const std::function<void(std::string_view, folder_change)>& report) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // EAGAIN: nothing more has changed
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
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
  if (ring_open_) {
    // The one poll's completion, whatever its result: the poll is spent.
    io_uring_cqe* cqe = nullptr;
    if (io_uring_peek_cqe(&ring_, &cqe) == 0 && cqe) {
      io_uring_cqe_seen(&ring_, cqe);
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
  if (ring_open_ && !armed_ && !arm()) close_ring();
}

}  // namespace zor::host
