#include "app/core/cli_log_bridge.h"

#include <gtest/gtest.h>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(CliLogBridge, ExportRunsTheToolThroughTheRunnerAndNeverFails) {
  TempDir home;
  FakeEnvironment env({{"HOME", home.path()}});
  struct Case {
    const char* name;
    std::function<std::shared_ptr<FakeChild>()> child;
    std::optional<std::string> path;
    std::optional<std::string> error;
  } cases[] = {
      {"last of two lines", [] { return FakeChild::finished(0, {"packing…", R"({"path":"/tmp/a.zip"})", ""}); },
       "/tmp/a.zip", std::nullopt},
      {"exit 0 without output", [] { return FakeChild::finished(0, {"  "}); }, std::nullopt, "corvane exited 0"},
      {"error output", [] { return FakeChild::finished(1, {R"({"path":"/x"})"}, {" disk full "}); }, std::nullopt,
       "disk full"},
      {"cannot start", []() -> std::shared_ptr<FakeChild> { throw ProcessFailure("corvane", {}, "no such tool"); },
       std::nullopt, "no such tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeProcessLauncher launcher;
    launcher.script = [&](const ProcessCommand&) { return c.child(); };
    CorvaneCliRunner runner({.environment = &env, .launcher = &launcher});
    auto f = exportLogs(runner);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    EXPECT_EQ(f.value().path, c.path);
    EXPECT_EQ(f.value().error, c.error);
    if (!launcher.started.empty()) {
      EXPECT_EQ(launcher.started[0].arguments, (std::vector<std::string>{"logs", "export", "--json"}));
    }
  }
}

}  // namespace
}  // namespace corvane
