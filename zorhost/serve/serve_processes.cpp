// The server's session processes: one for each browser session, with the
// slot it holds until its browser goes, told to stop and killed when it
// lingers, reaped when it ends.
//
// They are forked from a helper, not from the server: a small process
// forked once at start, before the server holds any connection, that forks
// each session at a request (its channel passed over a socket). A session
// forked from the server itself would share the server's memory as it was
// then, and every page the server writes afterwards (its relay buffers,
// about 70 kB a connection) would stay behind as the session's own copy: at
// 1,000 sessions that was 3.6 MB a session, six times a session's own
// memory. The helper's child forks the session and ends at once, so the
// session is adopted by the server (its subreaper) and stays the server's
// child, reaped and signalled by it as before.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "serve_server.h"
#include "serve_session.h"

namespace zor::zorhost::web {
namespace {

constexpr int CHANNEL_FD = 3;  // the session's end of its socket pair
constexpr int REQUESTS_FD = 3;  // the helper's end of its socket
constexpr std::size_t ID_MAX = 256;  // a request: the slot and the terminal id
// How long a new session waits to be adopted by the server: 100 us steps,
// up to a second.
constexpr int ADOPTION_STEP_US = 100;
constexpr int ADOPTION_WAIT_STEPS = 10000;

// A message of one piece with room for one descriptor riding along
// (SCM_RIGHTS), as sent and as received.
struct descriptor_message {
  iovec data;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  descriptor_message(void* bytes, std::size_t size) : data{bytes, size} {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  descriptor_message(const descriptor_message&) = delete;  // points into itself
  descriptor_message& operator=(const descriptor_message&) = delete;
};

// One message with a descriptor riding along.
bool send_with_descriptor(int socket, const std::string& text, int descriptor) {
  descriptor_message m(const_cast<char*>(text.data()), text.size());
  msghdr& message = m.message;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
  ssize_t sent;
  do {
    sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(text.size());
}

// The text and the descriptor of one message; false at the end (or an
// error), the descriptor -1 when none came.
bool receive_with_descriptor(int socket, std::string& text, int& descriptor) {
  char buffer[ID_MAX];
  descriptor_message m(buffer, sizeof buffer);
  msghdr& message = m.message;
  ssize_t n;
  do {
    n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  text.assign(buffer, static_cast<std::size_t>(n));
  descriptor = -1;
  if (cmsghdr* header = CMSG_FIRSTHDR(&message);
      header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  }
  return true;
}

void reply(int socket, int32_t pid_or_error) {
  [[maybe_unused]] ssize_t sent = send(socket, &pid_or_error, sizeof pid_or_error, MSG_NOSIGNAL);
}

}  // namespace

bool server::start_forks() {
  // Sessions whose parent ended are the server's to reap.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  std::cout.flush();
  std::cerr.flush();
  const pid_t server_pid = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    run_forks(ends[1], server_pid);
  }
  close(ends[1]);
  // Ready once it has its name, so that no one takes it for a session.
  int32_t ready = -1;
  ssize_t n;
  do {
    n = recv(ends[0], &ready, sizeof ready, 0);
  } while (n < 0 && errno == EINTR);
  forks_ = ends[0];
  forks_pid_ = pid;
  if (n != sizeof ready || ready != 0) {
    forks_lost();
    return false;
  }
  return true;
}

// In the helper: requests until the server is gone.
void server::run_forks(int requests, pid_t server_pid) {
  if (requests != REQUESTS_FD) {
    dup2(requests, REQUESTS_FD);
    close(requests);
  }
  close_range(REQUESTS_FD + 1, ~0U, 0);
  // The server's handlers write to its descriptors, which are closed here.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) std::signal(sig, SIG_DFL);
  prctl(PR_SET_NAME, "zorhost-fork");
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != server_pid) std::_Exit(0);
  reply(REQUESTS_FD, 0);
  std::string request;
  int channel = -1;
  while (receive_with_descriptor(REQUESTS_FD, request, channel)) {
    if (channel < 0) continue;
    // "SLOT ID": the slot's counters are the session's (metrics_registry.h).
    const std::string_view text = request;
    int slot = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
    const std::size_t space = static_cast<std::size_t>(end - text.data());
    const std::string id(error == std::errc() && space < text.size() ? text.substr(space + 1) : text);
    const pid_t middle = fork();
    if (middle == 0) {
      const pid_t pid = fork();
      if (pid == 0) become_session(channel, slot, id, server_pid);
      reply(REQUESTS_FD, pid > 0 ? pid : -errno);
      std::_Exit(0);
    }
    if (middle < 0) reply(REQUESTS_FD, -errno);
    close(channel);
    if (middle > 0) {
      while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  std::_Exit(0);
}

pid_t server::spawn(int slot, const std::string& id, const std::string& peer, int& channel) {
  if (stopping_) {
    errno = ESHUTDOWN;
    return -1;
  }
  if (forks_ < 0 && !start_forks()) return -1;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  int32_t answer = -EPIPE;
  if (send_with_descriptor(forks_, (std::to_string(slot) + " " + id).substr(0, ID_MAX), ends[1])) {
    ssize_t n;
    do {
      n = recv(forks_, &answer, sizeof answer, 0);
    } while (n < 0 && errno == EINTR);
    if (n != sizeof answer) answer = -EPIPE;
  }
  close(ends[1]);
  if (answer <= 0) {
    close(ends[0]);
    if (answer == -EPIPE) forks_lost();
    errno = -answer;
    return -1;
  }
  channel = ends[0];
  processes_[answer] = process{slot, false, id, peer, nullptr, {}};
  metrics_.session_started();
  return answer;
}

// A stopping server ends its helper (which ends when its socket closes) and
// reaps it, so that nothing of the server outlives it.
void server::stop_forks() {
  if (forks_ < 0) return;
  close(forks_);
  forks_ = -1;
  while (waitpid(forks_pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  forks_pid_ = 0;
}

// The helper is gone (killed, say): the next session starts a new one.
void server::forks_lost() {
  if (forks_ < 0) return;
  std::cerr << log_prefix() << "the process that forks the sessions ended; a new one is started\n";
  close(forks_);
  forks_ = -1;
  forks_pid_ = 0;
}

std::optional<pid_t> server::session_of(const std::string& id) const {
  for (const auto& [pid, p] : processes_) {
    if (p.id == id) return pid;
  }
  return std::nullopt;
}

void server::after_end(pid_t pid, std::function<void()> then) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) {
    then();
  } else {
    it->second.after_end.push_back(std::move(then));
  }
}

void server::stop_process(pid_t pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end() || it->second.kill_timer) return;
  kill(pid, SIGTERM);
  it->second.kill_timer = std::make_unique<net::steady_timer>(ioc_, KILL_GRACE);
  it->second.kill_timer->async_wait([pid](beast::error_code ec) {
    if (!ec) kill(pid, SIGKILL);
  });
}

void server::browser_left(pid_t pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end() || it->second.away || it->second.kill_timer) return;
  if (couriers() >= static_cast<std::size_t>(o_.web.max_sessions)) {
    // It keeps its place until it ends, and says so if rows wait (serve_courier.h).
    stop_process(pid);
    return;
  }
  it->second.away = true;
  --places_taken_;
  kill(pid, SIGHUP);
}

std::size_t server::couriers() const {
  return static_cast<std::size_t>(std::count_if(processes_.begin(), processes_.end(),
                                                [](const auto& p) { return p.second.away; }));
}

bool server::away(pid_t pid) const {
  auto it = processes_.find(pid);
  return it != processes_.end() && it->second.away;
}

bool server::full() const { return places_taken_ >= o_.web.max_sessions; }

std::optional<int> server::take_slot() {
  auto it = std::find(slots_.begin(), slots_.end(), false);
  if (full() || it == slots_.end()) return std::nullopt;
  *it = true;
  ++places_taken_;
  return static_cast<int>(it - slots_.begin());
}

void server::reap() {
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    if (pid == forks_pid_) forks_lost();
    auto it = processes_.find(pid);
    if (it == processes_.end()) continue;
    std::cout << log_prefix() << it->second.id << ": session ended"
              << (WIFSIGNALED(status) ? " by signal " + std::to_string(WTERMSIG(status))
                  : WEXITSTATUS(status) != 0 ? " with status " + std::to_string(WEXITSTATUS(status))
                                             : std::string())
              << " (" << it->second.peer << ")" << std::endl;
    release_slot(it->second.slot, !it->second.away);
    auto then = std::move(it->second.after_end);
    processes_.erase(it);
    for (auto& f : then) f();
  }
}

// In the forked child: the helper's descriptors are closed, and the
// session waits until the server has adopted it (the helper's child that
// forked it ends at once).
void server::become_session(int channel, int slot, const std::string& id, pid_t server_pid) {
  if (channel != CHANNEL_FD) {
    dup2(channel, CHANNEL_FD);
    close(channel);
  }
  close_range(CHANNEL_FD + 1, ~0U, 0);
  if (int null = open("/dev/null", O_RDONLY); null >= 0) {
    dup2(null, STDIN_FILENO);
    if (null != STDIN_FILENO) close(null);
  }
  for (int waited = 0; getppid() != server_pid; ++waited) {
    if (waited == ADOPTION_WAIT_STEPS) std::_Exit(EXIT_ERROR);  // the server is gone
    usleep(ADOPTION_STEP_US);
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The session ends with its server, however the server ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != server_pid) std::_Exit(EXIT_ERROR);
  // ps names the session.
  prctl(PR_SET_NAME, ("zor " + id).substr(0, 15).c_str());
  options session_options = o_;
  session_options.terminal_id = id;
  std::optional<slot_tally> tally = metrics_.tally_of(slot);
  int status = run_web_session(session_options, CHANNEL_FD, tally ? &*tally : nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
}  // namespace zor::zorhost::web
