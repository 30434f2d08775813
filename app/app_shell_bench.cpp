// Start-up of the real program with the test doubles: the wall time from
// starting the process to its first frame on the display (the line it
// prints then), the CPU time it spent until then, and its resident memory
// once it has settled at idle in the signed-in workspace. Needs a display
// (run it under xvfb-run). The fake daemon takes the daemon's port
// 127.0.0.1:18473; the run is skipped when something else holds it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/platform/file_system.h"
#include "tools/fake_daemon/fake_account_api.h"
#include "tools/fake_daemon/fake_daemon.h"

namespace corvane {
namespace {

constexpr char kComputerId[] = "0123456789abcdef0123456789abcdef";

// Reads `fd` until a line holds `text`; false at the end of the output.
bool waitForLine(int fd, const std::string& text) {
  std::string seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
}

int64_t residentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User and system CPU time of the whole process so far, all threads.
double cpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name is in parentheses and may hold spaces: count from its end.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
  std::optional<fake::FakeDaemon> daemon;
  fake::FakeDaemon::Options options;
  options.computerId = kComputerId;
  options.machines = {"machine-local"};
  options.port = 18473;
  try {
    daemon.emplace(options);
  } catch (const std::exception&) {
    state.SkipWithError("127.0.0.1:18473 is taken");
    return;
  }
  fake::serveAccountApi(*daemon, {});
  int64_t lastRss = 0;
  double cpuToFirstFrame = 0;
  for (auto _ : state) {
    TempDir home;
    std::filesystem::create_directories(home / "bin");
    std::filesystem::create_symlink(FAKE_CORVANE_PATH, home / "bin/corvane");
    daemon->writeRecords(home / "data");
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      const std::string path = home / "bin";
      ::setenv("HOME", home.path().c_str(), 1);
      ::setenv("PATH", (path + ":/usr/bin:/bin").c_str(), 1);
      ::setenv("ADAPTER_DATA_DIR", (home / "data").c_str(), 1);
      ::setenv("ADAPTER_COMPUTER_ID", kComputerId, 1);
      ::unsetenv("CORVANE_UNDER_TEST");
      ::execl(CORVANE_DESKTOP_PATH, CORVANE_DESKTOP_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(out[1]);
    const bool shown = waitForLine(out[0], "first frame shown");
    const auto firstFrame = std::chrono::steady_clock::now();
    cpuToFirstFrame += cpuMs(pid);
    // Settled at idle: the workspace is open and the start-up work is done.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    lastRss = residentKiB(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    if (!shown) {
      state.SkipWithError("no first frame (is there a display?)");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstFrame - started).count());
  }
  state.counters["rss_MiB"] = static_cast<double>(lastRss) / 1024.0;
  // Less bound to the machine's load than the wall time.
  state.counters["cpu_ms_to_first_frame"] =
      benchmark::Counter(cpuToFirstFrame, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
