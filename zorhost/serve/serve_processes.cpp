// The server's session processes: one forked for each browser session,
// with the slot it holds until its browser goes, told to stop and killed
// when it lingers, reaped when it ends.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#include "serve_server.h"
#include "serve_session.h"

namespace zor::zorhost::web {
namespace {

constexpr int CHANNEL_FD = 3;  // the session's end of its socket pair

}  // namespace

pid_t server::spawn(int slot, const std::string& id, const std::string& peer, int& channel) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  std::cout.flush();
  std::cerr.flush();
  const pid_t server_pid = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return -1;
  }
  if (pid == 0) {
    close(ends[0]);
    become_session(ends[1], id, server_pid);
  }
  close(ends[1]);
  channel = ends[0];
  processes_[pid] = process{slot, false, id, peer, nullptr, {}};
  return pid;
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
  const auto couriers = std::count_if(processes_.begin(), processes_.end(),
                                      [](const auto& p) { return p.second.away; });
  it->second.away = true;
  release_slot(it->second.slot);
  it->second.slot = -1;
  // A session with rows waiting says so as it ends (serve_courier.h).
  if (couriers >= o_.web.max_sessions) {
    stop_process(pid);
  } else {
    kill(pid, SIGHUP);
  }
}

bool server::away(pid_t pid) const {
  auto it = processes_.find(pid);
  return it != processes_.end() && it->second.away;
}

bool server::full() const { return std::find(slots_.begin(), slots_.end(), false) == slots_.end(); }

std::optional<int> server::take_slot() {
  auto it = std::find(slots_.begin(), slots_.end(), false);
  if (it == slots_.end()) return std::nullopt;
  *it = true;
  return static_cast<int>(it - slots_.begin());
}

void server::reap() {
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    auto it = processes_.find(pid);
    if (it == processes_.end()) continue;
    std::cout << log_prefix() << it->second.id << ": session ended"
              << (WIFSIGNALED(status) ? " by signal " + std::to_string(WTERMSIG(status))
                  : WEXITSTATUS(status) != 0 ? " with status " + std::to_string(WEXITSTATUS(status))
                                             : std::string())
              << " (" << it->second.peer << ")" << std::endl;
    if (it->second.slot >= 0) release_slot(it->second.slot);
    auto then = std::move(it->second.after_end);
    processes_.erase(it);
    for (auto& f : then) f();
  }
}

// In the forked child: the server's descriptors (its listening socket,
// other browsers' connections, its signal pipe) are closed, or a browser
// that left would stay connected through this process.
void server::become_session(int channel, const std::string& id, pid_t server_pid) {
  if (channel != CHANNEL_FD) {
    dup2(channel, CHANNEL_FD);
    close(channel);
  }
  close_range(CHANNEL_FD + 1, ~0U, 0);
  if (int null = open("/dev/null", O_RDONLY); null >= 0) {
    dup2(null, STDIN_FILENO);
    if (null != STDIN_FILENO) close(null);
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
  int status = run_web_session(session_options, CHANNEL_FD);
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(status);
}
}  // namespace zor::zorhost::web
