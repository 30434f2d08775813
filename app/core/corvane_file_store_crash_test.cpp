// Writers killed in the middle of rewrites must leave the old or the new
// document, never a torn one. This needs real processes and real time; the
// whole run is kept to about two seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <random>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

// A value that tells its own number and is large enough that a rewrite takes
// a while: "<n>:" followed by the number's digits repeated.
std::string record(int64_t n) {
  std::string digits = std::to_string(n);
  std::string out = digits + ":";
  while (out.size() < 64 * 1024) out += digits;
  return out;
}

// The number a well-formed record tells; -1 for anything else.
int64_t numberOf(const std::string& value) {
  size_t colon = value.find(':');
  if (colon == std::string::npos) return -1;
  int64_t n = std::stoll(value.substr(0, colon));
  return value == record(n) ? n : -1;
}

// Writes the first half of the third temporary file it is given, tells 'h'
// and waits to be killed: one kill that surely lands mid-rewrite, however
// slow or loaded the machine is.
class HoldingFileSystem final : public LocalFileSystem {
 public:
  explicit HoldingFileSystem(int done) : done_(done) {}
  void appendFile(const std::string& path, std::string_view data, bool durable) override {
    if (path.ends_with(".tmp") && ++temporaries_ == 3) {
      LocalFileSystem::appendFile(path, data.substr(0, data.size() / 2), /*durable=*/true);
      char b = 'h';
      if (::write(done_, &b, 1) != 1) ::_exit(5);
      for (;;) ::pause();
    }
    LocalFileSystem::appendFile(path, data, durable);
  }

 private:
  int done_;
  int temporaries_ = 0;
};

// Continues from the stored record; tells `done` after every rewrite. With
// `hold`, stops for good in the middle of its third rewrite.
[[noreturn]] void writeForever(const std::string& dir, int done, bool hold) {
  FakeLoop loop;
  HoldingFileSystem holding(done);
  StoreSeams seams;
  if (hold) seams.fileSystem = &holding;
  CorvaneFileStore store(dir, seams);
  auto stored = store.read("record");
  loop.runUntilIdle();
  if (stored.hasError()) ::_exit(2);
  int64_t n = stored.value() ? numberOf(*stored.value()) : 0;
  for (;;) {
    auto f = store.write("record", record(++n));
    loop.runUntilIdle();
    if (f.hasError()) ::_exit(3);
    char b = 'w';
    if (::write(done, &b, 1) != 1) ::_exit(4);
  }
}

bool hasTemporaryFile(const std::string& dir) {
  for (const auto& name : LocalFileSystem::instance().list(dir)) {
    if (name.ends_with(".tmp")) return true;
  }
  return false;
}

using SteadyClock = std::chrono::steady_clock;

// A third of the kills come at a random moment of a rewrite cycle (measured
// on this machine), a third just after a temporary file shows up, a third
// while a writer is held with half a temporary file written.
TEST(StoreCrashSafety, KilledWritersLeaveTheOldOrTheNewDocument) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  const std::string stateFile = dir + "/state.json";
  std::mt19937 random(20260115);
  auto& fs = LocalFileSystem::instance();
  int64_t seen = 0;
  int rounds = 0;
  int interrupted = 0;
  auto deadline = SteadyClock::now() + std::chrono::seconds(2);
  while (SteadyClock::now() < deadline || rounds < 3) {
    const bool hold = rounds % 3 == 2;
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(dir, done[1], hold);
    char b = 0;
    bool wrote = ::read(done[0], &b, 1) == 1;
    auto first = SteadyClock::now();
    wrote = wrote && ::read(done[0], &b, 1) == 1;
    auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - first).count();
    bool held = !hold;
    if (wrote && hold) {
      held = ::read(done[0], &b, 1) == 1 && b == 'h';
    } else if (wrote && rounds % 3 == 0) {
      ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int64_t>(0, cycle)(random)));
    } else if (wrote) {
      auto giveUp = SteadyClock::now() + std::chrono::seconds(1);
      while (!hasTemporaryFile(dir) && SteadyClock::now() < giveUp) ::usleep(50);
      ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 300)(random)));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(done[0]);
    ::close(done[1]);
    ASSERT_TRUE(wrote) << "the writer did not write";
    ASSERT_TRUE(held) << "the writer was not held mid-rewrite";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
    ++rounds;

    for (const auto& name : fs.list(dir)) {
      ASSERT_NE(name.rfind("state.corrupt-", 0), 0u) << "a document was damaged: " << name;
      if (name.ends_with(".tmp")) {
        ++interrupted;
        fs.remove(dir + "/" + name);
      }
    }
    auto text = fs.readFile(stateFile);
    ASSERT_TRUE(text) << "the document vanished";
    boost::system::error_code ec;
    boost::json::value doc = boost::json::parse(*text, ec);
    ASSERT_FALSE(ec) << "torn document after round " << rounds;
    const auto& value = doc.at("values").at("record").as_string();
    int64_t n = numberOf(std::string(value));
    ASSERT_GE(n, seen) << "torn or older record after round " << rounds;
    seen = n;
  }
  // Otherwise the run proved nothing.
  EXPECT_GT(interrupted, 0) << "none of " << rounds << " kills landed in the middle of a rewrite";
}

}  // namespace
}  // namespace corvane
