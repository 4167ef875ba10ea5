// Starting programs: zorhost printing its version (a start with nothing to
// do: the dynamic loader, the libraries and their symbols, the options)
// beside lua5.4 running an empty chunk, each started and waited for as a
// shell would. zorhost without --version yet is timed printing --help, and
// the figure's name says so.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Starts the program with its output to /dev/null and waits for it; its
// exit status, or -1 when it could not be started.
int run(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void time_start(benchmark::State& state, const std::vector<std::string>& command) {
  if (run(command) != 0) {
    state.SkipWithError((command[0] + " did not end with status 0").c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run(command));
}

void LuaEmpty(benchmark::State& state) {
  time_start(state, {"/usr/bin/lua5.4", "-e", ""});
  state.SetLabel("anchor");
}

const bool HAS_VERSION = run({ZOR_BENCH_ZORHOST, "--version"}) == 0;

void ZorhostStart(benchmark::State& state) {
  time_start(state, {ZOR_BENCH_ZORHOST, HAS_VERSION ? "--version" : "--help"});
  state.SetLabel("vs LuaEmpty/iterations:300");
}

}  // namespace

// A fixed count: the time is nearly all the child's, which the benchmark's
// own clock of this process's CPU time does not see.
BENCHMARK(LuaEmpty)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(ZorhostStart)->Name(HAS_VERSION ? "ZorhostVersion" : "ZorhostHelp")
    ->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
