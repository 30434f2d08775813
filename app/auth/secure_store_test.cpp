#include "app/auth/secure_store.h"

#include <gtest/gtest.h>

#include "app/logging/app_log.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class RecordingLog final : public AppLog {
 public:
  void record(AppLogLevel level, std::string_view category, std::string_view message,
              const std::optional<std::string>& error, const std::optional<std::string>&) override {
    lines.push_back({level, std::string(category), std::string(message), error.value_or("")});
  }
  struct Line {
    AppLogLevel level;
    std::string category, message, error;
  };
  std::vector<Line> lines;
};

struct LogCapture {
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  std::shared_ptr<AppLog> previous = setAppLog(log);
  ~LogCapture() { setAppLog(previous); }
};

// A service that answers until told to fail.
class FakeBackend final : public SecretServiceBackend {
 public:
  std::optional<std::string> lookup(const std::string& key) override {
    check();
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void store(const std::string& key, const std::string& value) override {
    check();
    values[key] = value;
  }
  void clear(const std::string& key) override {
    check();
    values.erase(key);
  }
  void check() {
    if (failing) throw SecretServiceUnavailable("no service");
  }
  std::atomic<bool> failing{false};
  std::map<std::string, std::string> values;
};

template <class T>
void settleRead(FakeLoop& loop, const Future<T>& f) {
  ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  f.value();
}

std::optional<std::string> readBack(FakeLoop& loop, SecureStore& store, const std::string& key) {
  auto f = store.read(key);
  EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  return f.value();
}

TEST(SecureStore, UsesTheServiceWhileItAnswers) {
  FakeLoop loop;
  LogCapture capture;
  auto backend = std::make_shared<FakeBackend>();
  FailoverSecureStore store(backend);
  settleRead(loop, store.write("access_token", "tok-1"));
  settleRead(loop, store.write("refresh_token", "tok-2"));
  settleRead(loop, store.remove("refresh_token"));
  EXPECT_EQ(readBack(loop, store, "access_token"), "tok-1");
  EXPECT_EQ(readBack(loop, store, "refresh_token"), std::nullopt);
  EXPECT_EQ(backend->values, (std::map<std::string, std::string>{{"access_token", "tok-1"}}));
  EXPECT_FALSE(store.inMemory());
  EXPECT_TRUE(capture.log->lines.empty());
}

TEST(SecureStore, FallsOverToMemoryWithOneWarning) {
  FakeLoop loop;
  LogCapture capture;
  auto backend = std::make_shared<FakeBackend>();
  backend->failing = true;
  FailoverSecureStore store(backend);
  settleRead(loop, store.write("access_token", "tok-1"));
  settleRead(loop, store.write("refresh_token", "tok-2"));
  settleRead(loop, store.remove("refresh_token"));
  EXPECT_EQ(readBack(loop, store, "access_token"), "tok-1");
  EXPECT_EQ(readBack(loop, store, "refresh_token"), std::nullopt);
  EXPECT_TRUE(store.inMemory());
  ASSERT_EQ(capture.log->lines.size(), 1u);
  const auto& line = capture.log->lines[0];
  EXPECT_EQ(line.level, AppLogLevel::Warn);
  EXPECT_EQ(line.category, "auth");
  EXPECT_EQ(line.error, "no service");
  EXPECT_EQ(line.message.find("tok-"), std::string::npos);
  // The session stays in memory even if the service comes back.
  backend->failing = false;
  EXPECT_EQ(readBack(loop, store, "access_token"), "tok-1");
  EXPECT_TRUE(backend->values.empty());
}

TEST(SecureStore, RealServiceThatDoesNotAnswerFallsOverCleanly) {
  FakeLoop loop;
  LogCapture capture;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
  auto store = makePlatformSecureStore();
  settleRead(loop, store->write("access_token", "tok-1"));
  EXPECT_EQ(readBack(loop, *store, "access_token"), "tok-1");
  EXPECT_EQ(capture.log->lines.size(), 1u);
}

}  // namespace
}  // namespace corvane
