#include "run_policy.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "attachment.h"
#include "options.h"
#include "script.h"

namespace zor::zorhost {
namespace {

volatile std::sig_atomic_t g_signal = 0;
// Wakes the stop watch: written by the signal handler (write is
// async-signal-safe) and wherever a stop or a deadline begins.
int g_watch_wake = -1;
// Readable from the first stop signal on: never read, so a front end's
// poll that includes it cannot miss a signal that came just before it.
int g_signal_noted = -1;

void post(int fd) {
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

void wake_watch() { post(g_watch_wake); }

extern "C" void note_stop_signal(int sig) {
  g_signal = sig;
  const int saved = errno;
  post(g_signal_noted);
  wake_watch();
  errno = saved;
}

// Made once per process, before a handler or a watch may use it; a forked
// child (a browser session) makes its own, since its parent's may be closed.
void open_watch_wake() {
  static pid_t made_by = 0;
  if (g_watch_wake >= 0 && made_by == getpid()) return;
  g_watch_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  made_by = getpid();
}

std::atomic<emergency_restore> g_restore{nullptr};

// A stop the main thread began: when (steady milliseconds, 0 for none),
// its words and the status of the hard exit. The words are written before
// the time is stored, and read after it is loaded.
std::atomic<int64_t> g_stop_began_ms{0};
std::atomic<int> g_hard_status{EXIT_ERROR};
char g_stop_words[256];

std::atomic<int64_t> g_deadline_ms{0};
char g_deadline_words[256];

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;  // never 0, which means "none"
}

std::string words_of_signal(int sig) {
  switch (sig) {
    case 0: return {};
    case SIGINT: return "interrupted (Ctrl-C)";
    case SIGTERM: return "stopped by SIGTERM";
    case SIGHUP: return "stopped by SIGHUP";
    default: return "stopped by signal " + std::to_string(sig);
  }
}

[[noreturn]] void hard_exit(const std::string& reason, int status) {
  if (emergency_restore restore = g_restore.load()) restore();
  char line[400];
  const int n = std::snprintf(line, sizeof line,
                              "zorhost: %s; the run did not end within %lld s of the stop\n",
                              reason.c_str(), static_cast<long long>(STOP_GRACE.count()));
  if (n > 0) {
    [[maybe_unused]] ssize_t written =
        write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
  }
  std::_Exit(status);
}

// Watches a run from a thread of its own, so that a stop ends the process
// even while the main thread never looks: a module that does not end its
// request, a script that removed the count hook (debug.sethook()) and
// loops. A stop the main thread handles ends the run well within the grace.
// It sleeps until woken or until the next moment it must act (a deadline,
// the end of a grace): a session that waits for its operator costs no
// wake-ups, which a server of a thousand sessions would otherwise pay.
class stop_watch {
 public:
  stop_watch() : thread_([this] { watch(); }) {}
  ~stop_watch() {
    done_ = true;
    wake_watch();
    thread_.join();
  }

 private:
  void watch() {
    // The stop signals are the main thread's, whose waits they interrupt.
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    int64_t stop_at = 0;
    std::string reason;
    int status = EXIT_ERROR;
    while (!done_) {
      const int64_t now = steady_ms();
      if (stop_at == 0) {
        const int64_t began = g_stop_began_ms.load(std::memory_order_acquire);
        const int64_t deadline = g_deadline_ms.load();
        if (const int sig = g_signal) {
          stop_at = now;
          reason = words_of_signal(sig);
          status = 128 + sig;
        } else if (began != 0) {
          stop_at = began;
          reason = g_stop_words;
          status = g_hard_status;
        } else if (deadline != 0 && now >= deadline) {
          stop_at = now;
          reason = g_deadline_words;
        }
      }
      const int64_t grace = std::chrono::milliseconds(STOP_GRACE).count();
      if (stop_at != 0 && now - stop_at >= grace) hard_exit(reason, status);
      const int64_t deadline = g_deadline_ms.load();
      const int64_t until = stop_at != 0 ? stop_at + grace : deadline;
      int timeout = until == 0 ? -1 : static_cast<int>(std::clamp<int64_t>(until - now, 0, 60'000));
      // Without its descriptor (none was left) it looks now and then instead.
      if (g_watch_wake < 0) timeout = timeout < 0 ? 20 : std::min(timeout, 20);
      pollfd fd{g_watch_wake, POLLIN, 0};
      if (poll(&fd, 1, timeout) > 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = read(g_watch_wake, &count, sizeof count);
      }
    }
  }

  std::atomic<bool> done_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

void catch_stop_signals() {
  open_watch_wake();
  if (g_signal_noted < 0) g_signal_noted = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  struct sigaction sa {};
  sa.sa_handler = note_stop_signal;  // no SA_RESTART: poll wakes up
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int stop_signal() { return g_signal; }
int stop_signal_descriptor() { return g_signal_noted; }
void note_interrupt() {
  g_signal = SIGINT;
  wake_watch();
}
std::string signal_stop_words() { return words_of_signal(g_signal); }

void set_emergency_restore(emergency_restore restore) { g_restore = restore; }
emergency_restore current_emergency_restore() { return g_restore; }

void run_stop::begin(host::Host& h, const std::string& reason, int hard_status) {
  if (begun() || reason.empty()) return;
  reason_ = reason;
  h.request_stop();
  h.push_key(ZOR_KEY_CANCEL);
  std::snprintf(g_stop_words, sizeof g_stop_words, "%s", reason.c_str());
  g_hard_status = hard_status;
  g_stop_began_ms.store(steady_ms(), std::memory_order_release);
  wake_watch();
}

void set_run_deadline(double seconds, const std::string& words) {
  std::snprintf(g_deadline_words, sizeof g_deadline_words, "%s", words.c_str());
  g_deadline_ms = seconds > 0 ? steady_ms() + static_cast<int64_t>(seconds * 1000.0) : 0;
  wake_watch();
}

void prepare_session(session& s, const options& o) {
  s.module_dir = o.module_dir;
  s.terminal_id = o.terminal_id;
  s.debug = o.debug;
  s.scan_format = o.scan_format;
  s.log_file = o.log;
  s.host.set_data_folder(o.data ? *o.data : std::filesystem::absolute(o.script).parent_path());
  if (o.clock) s.host.set_time(*o.clock);
  s.host.set_links_outside(!o.no_links_outside);
}

run_result run_script(session& s, front_end& f, const charset& code_page,
                      const std::filesystem::path& file) {
  run_result r;
  {
    attachment attached(s, f, code_page);
    open_watch_wake();
    stop_watch watch;
    {
      script sc(s);
      r.error = sc.run(file);
    }
    r.stopped = f.stop_reason();
  }
  r.signal = stop_signal();
  return r;
}

int exit_status(const run_result& r, int stop_status) {
  if (!r.stopped.empty()) return stop_status;
  return r.error ? EXIT_ERROR : 0;
}

int exit_status(const run_result& r) {
  return exit_status(r, r.signal ? 128 + r.signal : EXIT_ERROR);
}

}  // namespace zor::zorhost
