#include "app/api/http_log.h"

#include <gtest/gtest.h>

#include <set>

#include "app/logging/app_log.h"
#include "ui/foundation/async.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct Line {
  AppLogLevel level;
  std::string category, message;
  std::optional<std::string> error;
};

class RecordingLog final : public AppLog {
 public:
  void record(AppLogLevel level, std::string_view category, std::string_view message,
              const std::optional<std::string>& error, const std::optional<std::string>&) override {
    lines.push_back({level, std::string(category), std::string(message), error});
  }
  std::vector<Line> lines;
};

// Answers after a delay on the loop's clock, or fails.
class SlowTransport final : public HttpTransport {
 public:
  Future<HttpResponse> fetch(const HttpRequest&) override {
    auto wait = delay(34ms);
    co_await wait;
    if (failure) throw *failure;
    co_return HttpResponse{status, {}, ""};
  }
  int status = 200;
  std::optional<HttpFailure> failure;
};

TEST(HttpLog, OneLinePerExchange) {
  struct Case {
    const char* name;
    int status;
    std::optional<std::set<int>> routine;
    bool fails;
    AppLogLevel level;
    std::string message;
    std::optional<std::string> error;
  };
  const std::string address = "GET http://127.0.0.1:1/api/x?token=<redacted>";
  const Case cases[] = {
      {"200", 200, std::nullopt, false, AppLogLevel::Debug, address + " → 200 (34ms)", std::nullopt},
      {"404", 404, std::nullopt, false, AppLogLevel::Warn, address + " → 404 (34ms)", std::nullopt},
      {"routine 409", 409, std::set<int>{409}, false, AppLogLevel::Debug, address + " → 409 (34ms)", std::nullopt},
      {"failure", 200, std::nullopt, true, AppLogLevel::Warn, address + " → failed (34ms)", "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    auto log = std::make_shared<RecordingLog>();
    auto previous = setAppLog(log);
    auto transport = std::make_shared<SlowTransport>();
    transport->status = c.status;
    if (c.fails) transport->failure = HttpFailure(HttpFailureKind::connectionError, "refused", HttpRequest{});
    HttpClient client(transport, {.connectTimeout = std::nullopt, .sendTimeout = std::nullopt,
                                  .receiveTimeout = std::nullopt, .minStatus = 200, .maxStatus = 599});
    attachHttpLog(client);
    HttpRequest r;
    r.url = "http://127.0.0.1:1/api/x?token=abcdef123456";
    if (c.routine) r.extras[kLogRoutineStatusesExtra] = *c.routine;
    auto f = client.send(r);
    loop.advance(34ms);
    loop.runUntilIdle();
    f.ignore();
    setAppLog(previous);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0].level, c.level);
    EXPECT_EQ(log->lines[0].category, "api");
    EXPECT_EQ(log->lines[0].message, c.message);
    EXPECT_EQ(log->lines[0].error, c.error);
  }
}

}  // namespace
}  // namespace corvane
