#include "app/auth/cli_link.h"

#include <gtest/gtest.h>

#include "app/auth/fake_corvane_home.h"
#include "app/auth/sign_in_errors.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

template <class T>
T settled(FakeLoop& loop, const Future<T>& f) {
  EXPECT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
  return f.value();
}

std::string script(const std::string& command, const std::string& steps, int exit) {
  return "{\"" + command + R"(": {"steps": [)" + steps + R"(], "exit": )" + std::to_string(exit) + "}}";
}

bool argvHolds(const FakeCorvaneHome& tool, const std::string& text) {
  for (const auto& argv : tool.argvs()) {
    for (const auto& a : argv) {
      if (a.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(CliLink, ConnectSendsThePasswordOnInputOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> displayName;
    std::vector<std::string> argv;
  } cases[] = {
      {"with a name", "Studio", {"link", "connect", "m-42", "--stdin", "--json", "--name=Studio"}},
      {"empty name", "", {"link", "connect", "m-42", "--stdin", "--json"}},
      {"no name", std::nullopt, {"link", "connect", "m-42", "--stdin", "--json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    auto runner = tool.runner();
    CliLink link(runner);
    const auto r = settled(loop, link.connect("m-42", "s3cret pass", c.displayName));
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.machineId, "m-42");
    EXPECT_EQ(tool.argvs(), std::vector<std::vector<std::string>>{c.argv});
    EXPECT_EQ(tool.stdinText(), "s3cret pass\n");
    EXPECT_FALSE(argvHolds(tool, "s3cret"));
  }
}

TEST(CliLink, ConnectResults) {
  struct Case {
    const char* name;
    std::string steps;
    int exit;
    std::optional<std::string> error;
    std::optional<std::string> machineId;
    std::vector<std::string> stages;
  } cases[] = {
      {"stages then ok without id",
       R"({"readLine": true}, {"outJson": {"stage": "deriving"}}, {"out": "noise"}, {"outJson": {"stage": "pairing"}},
          {"outJson": {"stage": 3}}, {"outJson": {"ok": true, "fingerprint": "aa:bb"}})",
       0, std::nullopt, "m-1", {"deriving", "pairing"}},
      {"linked under another id", R"({"outJson": {"ok": true, "machineId": "m-other"}})", 0, std::nullopt, "m-other", {}},
      {"message first", R"({"outJson": {"ok": false, "message": "Wrong.", "error": "WRONG_PASSWORD"}})", 1, "Wrong.",
       std::nullopt, {}},
      {"error next", R"({"outJson": {"ok": false, "error": "WRONG_PASSWORD"}})", 1, "WRONG_PASSWORD", std::nullopt, {}},
      {"neither", R"({"outJson": {"ok": "yes"}})", 1, "corvane link connect failed", std::nullopt, {}},
      {"no answer, exit 4", R"({"err": "crashed"})", 4, "corvane link connect failed (exit 4)", std::nullopt, {}},
      {"no answer, exit 0", "", 0, "corvane link connect produced no result", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(script("link connect", c.steps, c.exit));
    auto runner = tool.runner();
    CliLink link(runner);
    std::vector<std::string> stages;
    const auto r = settled(loop, link.connect("m-1", "pw", std::nullopt, [&](const std::string& s) { stages.push_back(s); }));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.machineId, c.machineId);
    EXPECT_EQ(stages, c.stages);
  }
}

TEST(CliLink, SetRemotePassword) {
  struct Case {
    const char* name;
    std::string steps;
    int exit;
    std::optional<std::string> error;
    std::optional<std::string> fingerprint;
  } cases[] = {
      {"set", R"({"readLine": true}, {"outJson": {"ok": true, "fingerprint": "ab:cd"}})", 0, std::nullopt, "ab:cd"},
      {"refused", R"({"outJson": {"ok": false, "error": "Too short."}})", 1, "Too short.", std::nullopt},
      {"nothing, exit 1", "", 1, "corvane remote-password set failed (exit 1)", std::nullopt},
      {"nothing, exit 0", "", 0, "corvane remote-password set produced no result", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(script("remote-password set", c.steps, c.exit));
    auto runner = tool.runner();
    CliLink link(runner);
    const auto r = settled(loop, link.setRemotePassword("hunter2!"));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.fingerprint, c.fingerprint);
    EXPECT_EQ(tool.argvs(), (std::vector<std::vector<std::string>>{{"remote-password", "set", "--stdin", "--json"}}));
    EXPECT_FALSE(argvHolds(tool, "hunter2"));
  }
}

TEST(CliLink, RemotePasswordStatus) {
  struct Case {
    const char* name;
    std::string steps;
    int exit;
    RemotePasswordStatus expected;
  } cases[] = {
      {"warning line before the answer",
       R"({"out": "warning: old config"}, {"outJson": {"hasPassword": true, "fingerprint": "ff:00", "setAt": 1768478400123}})",
       0, {std::nullopt, true, "ff:00", WallTime(std::chrono::milliseconds(1768478400123))}},
      {"fractional milliseconds are cut", R"({"outJson": {"hasPassword": true, "setAt": 1500.9}})", 0,
       {std::nullopt, true, std::nullopt, WallTime(std::chrono::milliseconds(1500))}},
      {"text setAt is empty", R"({"outJson": {"hasPassword": 1, "setAt": "yesterday"}})", 0,
       {std::nullopt, false, std::nullopt, std::nullopt}},
      {"only error output", R"({"err": " not signed in "})", 1, {"not signed in", false, std::nullopt, std::nullopt}},
      {"only plain output", R"({"out": "try later"})", 1, {"try later", false, std::nullopt, std::nullopt}},
      {"nothing", "", 6, {"corvane remote-password status failed (exit 6)", false, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(script("remote-password status", c.steps, c.exit));
    auto runner = tool.runner();
    CliLink link(runner);
    const auto r = settled(loop, link.remotePasswordStatus());
    EXPECT_EQ(r.error, c.expected.error);
    EXPECT_EQ(r.hasPassword, c.expected.hasPassword);
    EXPECT_EQ(r.fingerprint, c.expected.fingerprint);
    EXPECT_EQ(r.setAt, c.expected.setAt);
  }
}

TEST(CliLink, ClearRemotePassword) {
  struct Case {
    const char* name;
    std::string steps;
    int exit;
    std::optional<std::string> error;
  } cases[] = {
      {"cleared", R"({"outJson": {"ok": true}})", 0, std::nullopt},
      {"refused", R"({"outJson": {"ok": false, "error": "Locked."}})", 1, "Locked."},
      {"refused without text", R"({"outJson": {"ok": false}})", 1, "corvane remote-password clear failed"},
      {"only an error line", R"({"err": "permission denied"})", 1, "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLoop loop;
    FakeCorvaneHome tool;
    tool.script(script("remote-password clear", c.steps, c.exit));
    auto runner = tool.runner();
    CliLink link(runner);
    EXPECT_EQ(settled(loop, link.clearRemotePassword()), c.error);
  }
}

TEST(CliLink, FailuresOfTheToolAreResultsButWrongTypesRaise) {
  FakeLoop loop;
  {
    FakeCorvaneHome tool;
    LocalFileSystem::instance().remove(tool.environment().get("HOME").value() + "/.corvane/bin/corvane");
    auto runner = tool.runner();
    CliLink link(runner);
    const std::string expected = "Could not run the Corvane CLI: Could not find corvane on PATH";
    EXPECT_EQ(settled(loop, link.connect("m", "pw")).error, expected);
    EXPECT_EQ(settled(loop, link.remotePasswordStatus()).error, expected);
    EXPECT_EQ(settled(loop, link.setRemotePassword("pw")).error, expected);
    EXPECT_EQ(settled(loop, link.clearRemotePassword()), expected);
  }
  {
    FakeCorvaneHome tool;
    tool.script(script("remote-password status", R"({"outJson": {"hasPassword": true, "fingerprint": 7}})", 0));
    auto runner = tool.runner();
    CliLink link(runner);
    auto f = link.remotePasswordStatus();
    ASSERT_TRUE(loop.runUntil([&] { return f.isComplete(); }));
    EXPECT_THROW(f.value(), CliAnswerTypeError);
  }
}

TEST(CliLink, RunTimeoutIsAnErrorText) {
  FakeLoop loop;
  FakeCorvaneHome tool;
  tool.script(script("remote-password status", R"({"out": "started"}, {"sleepMs": 20000})", 0));
  auto runner = tool.runner(5s);
  CliLink link(runner);
  auto f = link.remotePasswordStatus();
  ASSERT_TRUE(loop.runUntil([&] { return tool.recorded("argv"); }));
  loop.advance(5s);
  EXPECT_EQ(settled(loop, f).error, "Could not run the Corvane CLI: did not finish within 5s");
  // The tool that outlived its time-out was stopped, not left running.
  ASSERT_TRUE(loop.runUntil([&] { return tool.allExited(); }));
  EXPECT_EQ(tool.children().at(0)->exitCode().value(), -15);
}

TEST(HumanizeLinkError, Texts) {
  const WallTime now = FakeClock::defaultWallStart();
  struct Case {
    std::string code;
    std::optional<Duration> retryIn;
    std::string text;
  } cases[] = {
      {"RATE_LIMITED", std::nullopt, "Too many wrong attempts on Studio. Wait a few minutes and try again."},
      {"RATE_LIMITED", 61s, "Too many wrong attempts on Studio. Try again in 2 minutes."},
      {"RATE_LIMITED", 60s, "Too many wrong attempts on Studio. Try again in 1 minute."},
      {"RATE_LIMITED", -5s, "Too many wrong attempts on Studio. Try again now."},
      {"CONNECTION_CLOSED:4001", std::nullopt,
       "The connection closed unexpectedly (code 4001) before linking finished. Try again."},
      {"NO_REMOTE_PASSWORD", std::nullopt,
       "Machine Studio has no remote password set. Ask its operator to run `corvane remote-password set` there first."},
      {"BAD_INTENT", std::nullopt,
       "The connection request was malformed — this usually means a version mismatch. Update corvane on both machines "
       "and try again."},
      {"TIMEOUT", std::nullopt,
       "Machine Studio didn't respond in time. Make sure it's running `corvane start` and reachable, then try again."},
      {"PAIR_FAILED", std::nullopt,
       "Linking failed on Studio's side. Try again; if it persists, check its status there with `corvane status`."},
      {"NEW_THING", std::nullopt,
       "Linking failed (NEW_THING). Try again; if it persists, check the other machine is on the latest corvane "
       "version."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::optional<WallTime> retryAt;
    if (c.retryIn) retryAt = now + std::chrono::duration_cast<WallTime::duration>(*c.retryIn);
    EXPECT_EQ(humanizeLinkError(c.code, "Studio", retryAt, now), c.text);
  }
}

}  // namespace
}  // namespace corvane
