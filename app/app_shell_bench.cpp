// Start-up of the real program with the test doubles: the time from the
// process start to its first frame (the "first frame" speed mark), and its
// resident memory once it has settled at idle in the signed-in workspace.
// The fake daemon takes the daemon's port 127.0.0.1:18473; the run is
// skipped when something else holds it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/platform/file_system.h"
#include "tools/fake_daemon/fake_account_api.h"
#include "tools/fake_daemon/fake_daemon.h"

namespace corvane {
namespace {

constexpr char kComputerId[] = "0123456789abcdef0123456789abcdef";

// The "first frame" mark's milliseconds in the app log under `home`, or -1.
int64_t firstFrameMs(const std::string& home) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home + "/.corvane/logs", ec)) {
    if (entry.path().filename().string().rfind("app-", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const auto at = line.find("launch step=first_frame ms=");
      if (at != std::string::npos) return std::stoll(line.substr(at + 27));
    }
  }
  return -1;
}

int64_t residentKiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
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
  for (auto _ : state) {
    TempDir home;
    std::filesystem::create_directories(home / "bin");
    std::filesystem::create_symlink(FAKE_CORVANE_PATH, home / "bin/corvane");
    daemon->writeRecords(home / "data");
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string path = home / "bin";
      ::setenv("HOME", home.path().c_str(), 1);
      ::setenv("PATH", (path + ":/usr/bin:/bin").c_str(), 1);
      ::setenv("ADAPTER_DATA_DIR", (home / "data").c_str(), 1);
      ::setenv("ADAPTER_COMPUTER_ID", kComputerId, 1);
      ::unsetenv("CORVANE_UNDER_TEST");
      ::execl(CORVANE_DESKTOP_PATH, CORVANE_DESKTOP_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    int64_t ms = -1;
    while ((ms = firstFrameMs(home.path())) < 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Settled at idle: the workspace is open and the start-up work is done.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    lastRss = residentKiB(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (ms < 0) {
      state.SkipWithError("no first frame within 20 s");
      return;
    }
    state.SetIterationTime(static_cast<double>(ms) / 1000.0);
  }
  state.counters["rss_MiB"] = static_cast<double>(lastRss) / 1024.0;
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
