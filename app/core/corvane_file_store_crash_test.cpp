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

[[noreturn]] void writeForever(const std::string& dir) {
  FakeLoop loop;
  CorvaneFileStore store(dir);
  auto stored = store.read("record");
  loop.runUntilIdle();
  if (stored.hasError()) ::_exit(2);
  int64_t n = stored.value() ? numberOf(*stored.value()) : 0;
  for (;;) {
    auto f = store.write("record", record(++n));
    loop.runUntilIdle();
    if (f.hasError()) ::_exit(3);
  }
}

TEST(StoreCrashSafety, KilledWritersLeaveTheOldOrTheNewDocument) {
  TempDir tmp;
  const std::string dir = tmp / "state";
  const std::string stateFile = dir + "/state.json";
  std::mt19937 random(20260115);
  std::uniform_int_distribution<int> pause(1000, 30000);  // microseconds
  auto& fs = LocalFileSystem::instance();
  int64_t seen = 0;
  int rounds = 0;
  int interrupted = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(dir);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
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
    if (!text) {
      ASSERT_EQ(seen, 0) << "the document vanished";
      continue;
    }
    boost::system::error_code ec;
    boost::json::value doc = boost::json::parse(*text, ec);
    ASSERT_FALSE(ec) << "torn document after round " << rounds;
    const auto& value = doc.at("values").at("record").as_string();
    int64_t n = numberOf(std::string(value));
    ASSERT_GE(n, seen) << "torn or older record after round " << rounds;
    seen = n;
  }
  EXPECT_GT(seen, 0);
  // Otherwise the run proved nothing.
  EXPECT_GT(interrupted, 0) << "none of " << rounds << " kills landed in the middle of a rewrite";
}

}  // namespace
}  // namespace corvane
