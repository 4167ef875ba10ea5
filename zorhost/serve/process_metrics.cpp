#include "process_metrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zor::zorhost::web {
namespace {

// /proc/PID/stat's fields from the third (the state) on: the command's
// name before them may hold spaces and parentheses.
std::vector<std::string> stat_fields(const std::string& file) {
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Field n of proc(5)'s numbering (utime is 14).
double field(const std::vector<std::string>& fields, std::size_t n) {
  return n >= 3 && n - 3 < fields.size() ? std::stod(fields[n - 3]) : 0;
}

double ticks() { return static_cast<double>(sysconf(_SC_CLK_TCK)); }

double cpu_seconds(const std::vector<std::string>& fields) {
  return (field(fields, 14) + field(fields, 15)) / ticks();
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double boot_time() {
  std::ifstream in("/proc/stat");
  for (std::string key; in >> key;) {
    if (key == "btime") {
      double at = 0;
      in >> at;
      return at;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace

void write_process_metrics(prometheus_text& out, const std::vector<pid_t>& sessions) {
  const auto self = stat_fields("/proc/self/stat");
  out.family("process_cpu_seconds_total", "counter", "User and system CPU time the server spent, in seconds.");
  out.sample("process_cpu_seconds_total", {}, cpu_seconds(self));
  out.family("process_resident_memory_bytes", "gauge", "The server's resident memory, in bytes.");
  out.sample("process_resident_memory_bytes", {},
             field(self, 24) * static_cast<double>(sysconf(_SC_PAGESIZE)));
  out.family("process_virtual_memory_bytes", "gauge", "The server's virtual memory, in bytes.");
  out.sample("process_virtual_memory_bytes", {}, field(self, 23));
  out.family("process_start_time_seconds", "gauge",
             "When the server started, in seconds since the Unix epoch.");
  out.sample("process_start_time_seconds", {}, boot_time() + field(self, 22) / ticks());

  std::error_code ec;
  uint64_t open = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++open;
  }
  out.family("process_open_fds", "gauge", "File descriptors the server holds open.");
  out.sample("process_open_fds", {}, open);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  out.family("process_max_fds", "gauge", "The most file descriptors the server may hold.");
  out.sample("process_max_fds", {}, static_cast<uint64_t>(limit.rlim_cur));

  // The sessions reaped are in the children's usage; those running, in
  // their own /proc entries. A session that ends between two scrapes moves
  // from one to the other with all its time, so the sum never goes down.
  rusage ended{};
  getrusage(RUSAGE_CHILDREN, &ended);
  double total = seconds(ended.ru_utime) + seconds(ended.ru_stime);
  for (pid_t pid : sessions) total += cpu_seconds(stat_fields("/proc/" + std::to_string(pid) + "/stat"));
  out.family("zorhost_sessions_cpu_seconds_total", "counter",
             "User and system CPU time the session processes spent, in seconds.");
  out.sample("zorhost_sessions_cpu_seconds_total", {}, total);
}

}  // namespace zor::zorhost::web
