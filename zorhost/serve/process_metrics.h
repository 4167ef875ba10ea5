// The process_* metrics every Prometheus client gives, of the server's own
// process, and the CPU time of its session processes, read from /proc at
// the scrape.
#pragma once

#include <sys/types.h>

#include <vector>

#include "prometheus_text.h"

namespace zor::zorhost::web {

// process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_start_time_seconds,
// process_open_fds and process_max_fds; and
// zorhost_sessions_cpu_seconds_total, of the sessions that ended (reaped)
// and of `sessions` (running now).
void write_process_metrics(prometheus_text& out, const std::vector<pid_t>& sessions);

}  // namespace zor::zorhost::web
