#include "app/logging/log_export.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(ParseLogExport, Answers) {
  struct Case {
    std::string line;
    std::optional<std::string> path, error;
  };
  const Case cases[] = {
      {R"({"path":"/tmp/corvane-logs.zip"})", "/tmp/corvane-logs.zip", {}},
      {R"([1,2])", {}, "unexpected answer"},
      {R"({"file":"x"})", {}, "no path in answer"},
      {R"({"path":7})", {}, "no path in answer"},
      {"exported!", {}, "unreadable answer: exported!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogExportResult r = parseLogExport(c.line);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(ExportLogs, RunsTheToolAndReadsItsLastLine) {
  struct Case {
    std::string name;
    std::function<Future<ProcessResult>()> answer;
    std::optional<std::string> path, error;
  };
  auto answer = [](int code, std::string out, std::string err) {
    return [=] { return Future<ProcessResult>::ready(ProcessResult{code, out, err}); };
  };
  const Case cases[] = {
      {"the last line's path", answer(0, "packing…\n{\"path\":\"/tmp/l.zip\"}\n\n", ""), "/tmp/l.zip", {}},
      {"empty output", answer(0, " \n", ""), {}, "corvane exited 0"},
      {"error output", answer(1, "", "  no logs folder\n"), {}, "no logs folder"},
      {"failure without output", answer(3, "{\"path\":\"x\"}", ""), {}, "corvane exited 3"},
      {"the tool cannot run",
       [] { return Future<ProcessResult>::failed(std::runtime_error("corvane not found")); }, {}, "corvane not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    std::vector<std::string> asked;
    Future<LogExportResult> f = exportLogs([&](std::vector<std::string> args) {
      asked = std::move(args);
      return c.answer();
    });
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    EXPECT_EQ(asked, (std::vector<std::string>{"logs", "export", "--json"}));
    EXPECT_EQ(f.value().path, c.path);
    EXPECT_EQ(f.value().error, c.error);
  }
}

}  // namespace
}  // namespace corvane
