#include "app/core/launch_setup.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace json = boost::json;

TEST(LaunchSetupTest, ReadsStoredLaunchesUnderTheirRules) {
  struct Case {
    const char* stored;
    std::optional<LaunchSetup> expected;
  } cases[] = {
      {R"({"engine":"claude","permissionMode":"plan"})", LaunchSetup{.engine = "claude", .permissionMode = "plan"}},
      {R"({"engine":"terminal"})", std::nullopt},
      {R"({"engine":"owner/tool"})", std::nullopt},
      {R"({"engine":""})", std::nullopt},
      {R"({"engine":7})", std::nullopt},
      {R"(["claude"])", std::nullopt},
      {R"({"engine":"claude","corvane":"ombrix/session-monitor"})", std::nullopt},
      // A Codex mode for Claude, and any mode for an engine without modes, read as auto.
      {R"({"engine":"claude","permissionMode":"readOnly"})", LaunchSetup{.engine = "claude"}},
      {R"({"engine":"hermes","permissionMode":"ask"})", LaunchSetup{.engine = "hermes"}},
      {R"({"engine":"codex","corvane":"owner/tool","permissionMode":"readOnly"})",
       LaunchSetup{.engine = "codex", .corvane = "owner/tool", .permissionMode = "readOnly"}},
      {R"({"engine":"claude","model":{"id":""}})", LaunchSetup{.engine = "claude"}},
      {R"({"engine":"claude","model":{"id":"qwen","grid":"home"}})",
       LaunchSetup{.engine = "claude", .model = GridModel{.id = "qwen", .node = "", .grid = "home"}}},
      // A profile for Claude is dropped but its machine is kept.
      {R"({"engine":"claude","profile":{"path":"/p","machineId":"m1"}})",
       LaunchSetup{.engine = "claude", .machineId = "m1"}},
      {R"({"engine":"codex","profile":{"path":"/p","machineId":"m1"}})",
       LaunchSetup{.engine = "codex", .profile = LocalCodexProfile{"/p", "Profile"}, .machineId = "m1"}},
      {R"({"engine":"codex","profile":{"path":"/p","label":"Work"}})", LaunchSetup{.engine = "codex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(LaunchSetup::fromJson(json::parse(c.stored)), c.expected);
  }
}

TEST(LaunchSetupTest, ItsJsonFormReadsBackTheSame) {
  const LaunchSetup setups[] = {
      {.engine = "claude"},
      {.engine = "codex",
       .corvane = "owner/tool",
       .permissionMode = "full",
       .model = GridModel{.id = "m", .node = "n1", .grid = std::nullopt},
       .profile = LocalCodexProfile{"/home/p", "Work"},
       .machineId = "m1"},
  };
  for (const LaunchSetup& s : setups) {
    json::object o = s.toJson();
    EXPECT_EQ(LaunchSetup::fromJson(o), s) << json::serialize(o);
  }
  EXPECT_EQ(json::serialize(LaunchSetup{.engine = "claude"}.toJson()), R"({"engine":"claude","permissionMode":"auto"})");
}

TEST(LaunchSetupTest, PermissionModesAndEngineFacts) {
  EXPECT_EQ(permissionModesOf("claude").size(), 5u);
  EXPECT_EQ(permissionModesOf("codex").front().id, "readOnly");
  EXPECT_TRUE(permissionModesOf("codex").back().risky);
  EXPECT_TRUE(permissionModesOf("hermes").empty());
  struct Case {
    const char* mode;
    bool approves;
  } modes[] = {{"auto", true}, {"full", true}, {"acceptEdits", false}, {"ask", false}, {"plan", false}};
  for (const Case& c : modes) EXPECT_EQ(permissionModeApproves(c.mode), c.approves) << c.mode;
  for (const char* e : {"claude", "codex", "opencode", "omp", "hermes"}) EXPECT_TRUE(takesFirstTask(e)) << e;
  EXPECT_FALSE(takesFirstTask("cursor"));
}

TEST(LaunchSetupTest, InternalLaunchesAreRecognised) {
  EXPECT_TRUE(isInternalLaunchCorvane(std::string("ombrix/model-grid")));
  EXPECT_FALSE(isInternalLaunchCorvane(std::nullopt));
  EXPECT_FALSE(isInternalLaunchCorvane(std::string("ombrix/coder")));
  struct Case {
    const char* path;
    bool internal;
  } cases[] = {
      {"session-monitor-2026-03-07", true},
      {"/home/u/work/model-grid-2026-03-07-abc", true},
      {"/home/u/machine-monitor-2026-03-07/src", false},
      {"/home/u/mysession-monitor-2026-03-07", false},
      {"session-monitor-2026-3-07", false},
      {"session-monitor-2026-03-07x", false},
      {"Session-Monitor-2026-03-07", false},
      {"/home/u/project", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isInternalLaunchFolder(c.path), c.internal) << c.path;
}

TEST(LaunchSetupTest, ReadsEngineAvailability) {
  struct Case {
    const char* json;
    std::optional<EngineAvailability> expected;
  } cases[] = {
      {R"({"engine":""})", std::nullopt},
      {R"({"installed":true})", std::nullopt},
      {R"({"engine":"claude","installed":true,"installable":1,"supportsCodexHome":true,"signedIn":false,"lastUsedAt":12.9,"x":1})",
       EngineAvailability{.engine = "claude", .installed = true, .signedIn = false, .lastUsedAt = 12}},
      {R"({"engine":"codex","supportsCodexHome":true,"waitsForDownload":true,"signedIn":"yes"})",
       EngineAvailability{.engine = "codex", .supportsCodexHome = true, .waitsForDownload = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(EngineAvailability::fromJson(json::parse(c.json)), c.expected);
  }
}

}  // namespace
}  // namespace corvane
