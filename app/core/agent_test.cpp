#include "app/core/agent.h"

#include <gtest/gtest.h>

#include "app/core/text_test_support.h"

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace corvane {
namespace {

namespace json = boost::json;
using namespace std::chrono;

const std::string kNone = "none";
const std::string kDefaultReason = "terminal unavailable (no verified terminal pane)";
using corvane::testing::kFace;

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// The agent object: `members` plus an "id" unless `members` begins with its own.
json::object agentJson(const std::string& members) {
  bool ownId = members.starts_with("\"id\"");
  std::string text = "{" + (ownId ? members : "\"id\":\"a1\"" + (members.empty() ? "" : "," + members)) + "}";
  return json::parse(text).as_object();
}

Agent read(const std::string& members) { return Agent::fromJson(agentJson(members)); }

std::string show(const std::optional<std::string>& v) { return v ? *v : kNone; }
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(const std::optional<bool>& v) { return v ? show(*v) : kNone; }
std::string show(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : kNone; }
std::string show(const std::optional<WallTime>& v) {
  if (!v) return kNone;
  auto day = floor<days>(*v);
  year_month_day ymd(day);
  hh_mm_ss<seconds> hms(floor<seconds>(*v - day));
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                hms.minutes().count(), static_cast<long>(hms.seconds().count()));
  return out;
}
template <typename T, typename F>
std::string show(const std::optional<T>& v, F describe) {
  return v ? describe(*v) : kNone;
}
std::string phaseState(AgentPhaseState s) {
  switch (s) {
    case AgentPhaseState::Pending: return "pending";
    case AgentPhaseState::Active: return "active";
    case AgentPhaseState::Done: return "done";
    case AgentPhaseState::Failed: return "failed";
  }
  return "?";
}

// How the acceptance table looks at each field.
const std::map<std::string, std::function<std::string(const Agent&)>>& fields() {
  static const std::map<std::string, std::function<std::string(const Agent&)>> kFields = {
      {"activity",
       [](const Agent& a) {
         return show(a.activity, [](const AgentActivity& x) {
           return x.state + "/" + x.epoch + "/" + std::to_string(x.revision) + "/" + std::to_string(x.validForMs);
         });
       }},
      {"id", [](const Agent& a) { return a.id; }},
      {"sessionId", [](const Agent& a) { return show(a.sessionId); }},
      {"name", [](const Agent& a) { return a.name; }},
      {"title", [](const Agent& a) { return show(a.title); }},
      {"engine", [](const Agent& a) { return show(a.engine); }},
      {"engineDisplayName", [](const Agent& a) { return show(a.engineDisplayName); }},
      {"codexHome", [](const Agent& a) { return show(a.codexHome); }},
      {"claudeHome", [](const Agent& a) { return show(a.claudeHome); }},
      {"runtime",
       [](const Agent& a) {
         return show(a.runtimeEffort) + "|" + show(a.runtimeModel) + "|" + show(a.runtimeModelLabel);
       }},
      {"grid",
       [](const Agent& a) {
         std::string web = show(a.gridWebSearch, [](GridWebSearch w) {
           return w == GridWebSearch::On ? "on" : w == GridWebSearch::Unavailable ? "unavailable" : "unsupported";
         });
         std::string state = show(a.gridState, [](GridSectionState s) {
           return s == GridSectionState::Awake    ? "awake"
                  : s == GridSectionState::Asleep ? "asleep"
                  : s == GridSectionState::Waking ? "waking"
                                                  : "unknown";
         });
         std::string note = show(a.gridNote, [](const GridNote& n) {
           if (auto* off = std::get_if<GridNoteOffline>(&n.kind)) return "offline:" + off->model + "@" + off->machine;
           return "not_served:" + std::get<GridNoteNotServed>(n.kind).model;
         });
         return show(a.gridModel) + "|" + web + "|" + show(a.gridBaseUrl) + "|" + state + "|" + note;
       }},
      {"parentAgentId", [](const Agent& a) { return show(a.parentAgentId); }},
      {"startedBy", [](const Agent& a) { return show(a.startedBy); }},
      {"project", [](const Agent& a) { return show(a.project, [](const AgentProject& p) { return p.name; }); }},
      {"gitContext", [](const Agent& a) { return show(a.gitContext, [](const AgentGitContext& c) { return c.state; }); }},
      {"createdAt", [](const Agent& a) { return show(a.createdAt); }},
      {"closeSupported", [](const Agent& a) { return show(a.closeSupported); }},
      {"nameChosen", [](const Agent& a) { return show(a.nameChosen); }},
      {"closePlan", [](const Agent& a) { return show(a.closePlanState) + "|" + show(a.closePlanDetail); }},
      {"tokens", [](const Agent& a) { return show(a.totalTokens) + "|" + show(a.tokenUsageUpdatedAt); }},
      {"outputStats",
       [](const Agent& a) {
         return show(a.outputStats, [](const AgentOutputStats& s) {
           return show(s.linesAdded) + "/" + show(s.linesRemoved) + "/" + show(s.pullRequestsCreated) + "/" +
                  show(s.updatedAt);
         });
       }},
      {"status", [](const Agent& a) { return a.status; }},
      {"launch",
       [](const Agent& a) { return a.launchState + "|" + show(a.launchError) + "|" + show(a.launchDetail); }},
      {"terminal", [](const Agent& a) { return show(a.terminalAvailable) + "|" + show(a.terminalReason); }},
      {"wyl", [](const Agent& a) { return show(a.wyl); }},
      {"viewerUrl", [](const Agent& a) { return show(a.viewerUrl); }},
      {"viewerError", [](const Agent& a) { return show(a.viewerError); }},
      {"verdict",
       [](const Agent& a) {
         return show(a.verdict, [](const AgentVerdict& v) {
           std::string out = show(v.ready) + "/" + show(v.summary) + "/" + std::to_string(v.errors) + "/" +
                             std::to_string(v.warnings) + "/";
           for (const AgentPhase& p : v.phases) out += "[" + p.id + ":" + p.name + ":" + phaseState(p.state) + "]";
           return out;
         });
       }},
      {"forkedFrom",
       [](const Agent& a) {
         return show(a.forkedFrom, [](const ForkedFrom& f) { return f.agentId + "/" + f.name; });
       }},
      {"forkable", [](const Agent& a) { return show(a.forkable); }},
      {"resumeMode", [](const Agent& a) { return show(a.resumeMode); }},
      {"permissionMode", [](const Agent& a) { return show(a.permissionMode); }},
      {"namedAgent", [](const Agent& a) { return show(a.namedAgent); }},
      {"cloud",
       [](const Agent& a) {
         return show(a.cloud, [](const AgentCloud& c) {
           return c.place + "/" + c.state + "/" + show(c.activity) + "/" + std::to_string(c.links.size()) + "/" +
                  std::to_string(c.messages);
         });
       }},
      {"launchArgs",
       [](const Agent& a) {
         std::string out;
         for (const std::string& arg : a.launchArgs) out += (out.empty() ? "" : ",") + arg;
         return out;
       }},
  };
  return kFields;
}

TEST(AgentTest, EachFieldFollowsItsAcceptanceRule) {
  struct Case {
    std::string field;
    std::string members;  // of the agent object, beside "id"
    std::string expected;
  } cases[] = {
      // Only an id.
      {"name", "", "corvane"},
      {"status", "", "active"},
      {"launch", "", "ready|none|none"},
      {"terminal", "", "false|" + kDefaultReason},
      {"closeSupported", "", "false"},
      {"launchArgs", "", ""},
      {"cloud", "", kNone},

      {"id", R"("id":"")", ""},
      {"name", R"("name":null)", "corvane"},
      {"name", R"("name":"")", ""},
      {"status", R"("status":null)", "active"},
      {"status", R"("status":"stopped")", "stopped"},

      {"sessionId", R"("sessionId":"s1")", "s1"},
      {"sessionId", R"("sessionId":"")", kNone},
      {"sessionId", R"("sessionId":5)", kNone},
      {"sessionId", "\"sessionId\":\"" + std::string(81, 'x') + "\"", std::string(80, 'x')},
      {"sessionId", "\"sessionId\":\"" + std::string(79, 'x') + kFace + "\"", std::string(79, 'x')},
      {"title", R"("title":"  spaced  ")", "  spaced  "},

      {"engine", R"("engine":"claude")", "claude"},
      {"engine", R"("engine":"my.engine_2-b")", "my.engine_2-b"},
      {"engine", "\"engine\":\"" + std::string(64, 'e') + "\"", std::string(64, 'e')},
      {"engine", "\"engine\":\"" + std::string(65, 'e') + "\"", kNone},
      {"engine", R"("engine":"cl aude")", kNone},
      {"engine", R"("engine":"claude\n")", kNone},
      {"engine", R"("engine":"")", kNone},
      {"engine", R"("engine":7)", kNone},

      {"codexHome", R"("engine":"codex","codexHome":"/home/u/.codex")", "/home/u/.codex"},
      {"codexHome", R"("engine":"codex","codexHome":"C:\\Users\\u\\.codex")", "C:\\Users\\u\\.codex"},
      {"codexHome", R"("engine":"codex","codexHome":"home/u/.codex")", kNone},
      {"codexHome", R"("engine":"codex","codexHome":"C:/Users/u")", kNone},
      {"codexHome", R"("engine":"codex","codexHome":"/home/u\n/.codex")", kNone},
      {"codexHome", "\"engine\":\"codex\",\"codexHome\":\"/" + std::string(4096, 'a') + "\"", kNone},
      {"codexHome", "\"engine\":\"codex\",\"codexHome\":\"/" + std::string(4095, 'a') + "\"",
       "/" + std::string(4095, 'a')},
      {"codexHome", R"("engine":"claude","codexHome":"/home/u/.codex")", kNone},
      {"claudeHome", R"("engine":"codex","claudeHome":"/home/u/.claude")", kNone},
      {"claudeHome", R"("engine":"claude","claudeHome":"/home/u/.claude")", "/home/u/.claude"},

      {"runtime", R"("id":"a/b","engine":"claude","selectedModel":"runtime-v1:a%2Fb:claude:opus-4-1@High")",
       "high|opus-4-1|Opus 4.1"},
      {"runtime", R"("id":"a/b","engine":"claude","selectedModel":"runtime-v1:other:claude:opus-4-1@high")",
       "none|none|none"},
      {"runtime", R"("id":"a/b","engine":"codex","selectedModel":"runtime-v1:a%2Fb:claude:opus-4-1@high")",
       "none|none|none"},
      {"runtime", R"("id":"a/b","selectedModel":"runtime-v1:a%2Fb:claude:opus-4-1@high")", "none|none|none"},
      {"runtime", R"("id":"a/b","engine":"claude","selectedModel":"runtime-v1:a%2Fb:claude:<synthetic>@high")",
       "none|none|none"},

      {"grid", R"("grid":{"model":"qwen","webSearch":"on","baseUrl":"https://box.local/v1","state":"waking",)"
               R"("note":{"model":"qwen","reason":"offline","machine":"box"}})",
       "qwen|on|https://box.local/v1|waking|offline:qwen@box"},
      {"grid", R"("grid":{"webSearch":"ON","baseUrl":"ftp://box/v1","state":"idle",)"
               R"("note":{"model":"qwen","reason":"offline"}})",
       "none|none|none|none|none"},
      {"grid", R"("grid":{"note":{"model":"qwen","reason":"not_served"},"webSearch":"unsupported"})",
       "none|unsupported|none|none|not_served:qwen"},
      {"grid", R"("grid":null)", "none|none|none|none|none"},

      {"parentAgentId", R"("parentAgentId":"p")", "p"},
      {"parentAgentId", R"("parentId":"q")", "q"},
      {"parentAgentId", R"("parentAgentId":null,"parentId":"q")", "q"},
      {"parentAgentId", R"("parentAgentId":5,"parentId":"q")", kNone},
      {"startedBy", R"("startedBy":"agent")", "agent"},
      {"startedBy", R"("startedBy":"Agent")", kNone},

      {"project", R"("project":{"name":"app","cwd":"/src/app"})", "app"},
      {"project", R"("project":{"name":"app"})", kNone},
      {"gitContext", R"("gitContext":{"state":"observed"})", "observed"},
      {"gitContext", R"("gitContext":{"state":"gone"})", kNone},

      {"createdAt", R"("createdAt":"2026-03-01T09:30:00Z")", "2026-03-01T09:30:00Z"},
      {"createdAt", R"("createdAt":"yesterday")", kNone},
      {"createdAt", R"("createdAt":1772357400)", kNone},
      {"closeSupported", R"("closeSupported":true)", "true"},
      {"closeSupported", R"("closeSupported":"true")", "false"},
      {"nameChosen", R"("nameChosen":false)", "false"},
      {"nameChosen", R"("nameChosen":0)", kNone},

      {"closePlan", R"("closePlan":{"state":"waiting","detail":"  closing\tsoon  "})", "waiting|closing soon"},
      {"closePlan", R"("closePlan":{"state":"done","detail":"still read"})", "none|still read"},
      {"closePlan", R"("closePlan":{"state":"failed","detail":" \n "})", "failed|none"},
      {"closePlan", R"("closePlan":"waiting")", "none|none"},

      {"tokens", R"("tokenUsage":{"totalTokens":12,"updatedAt":"2026-03-01T09:30:00Z"})", "12|2026-03-01T09:30:00Z"},
      {"tokens", R"("tokenUsage":{"totalTokens":9007199254740991})", "9007199254740991|none"},
      {"tokens", R"("tokenUsage":{"totalTokens":9007199254740992,"updatedAt":"2026-03-01T09:30:00Z"})", "none|none"},
      {"tokens", R"("tokenUsage":{"totalTokens":-1,"updatedAt":"2026-03-01T09:30:00Z"})", "none|none"},
      {"tokens", R"("tokenUsage":{"totalTokens":12.5,"updatedAt":"2026-03-01T09:30:00Z"})", "none|none"},
      {"tokens", R"("tokenUsage":{"totalTokens":12.0})", "none|none"},
      {"tokens", R"("tokenUsage":[12])", "none|none"},

      {"outputStats", R"("outputStats":{"linesAdded":3})", kNone},
      {"outputStats", R"("outputStats":{"linesAdded":3,"linesRemoved":1})", "3/1/none/none"},
      {"outputStats", R"("outputStats":{"linesAdded":3,"pullRequestsCreated":2})", "none/none/2/none"},
      {"outputStats", R"("outputStats":{"linesAdded":3,"linesRemoved":1.5,"pullRequestsCreated":-2})", kNone},
      {"outputStats", R"("outputStats":{"updatedAt":"2026-03-01T09:30:00Z"})", kNone},

      {"launch", R"("launch":{"state":"failed","error":"no tool","detail":"exit\t1"})", "failed|no tool|exit 1"},
      {"launch", R"("launch":{"state":"held","error":"no tool","detail":"waiting"})", "held|none|waiting"},
      {"launch", R"("launch":{"state":"starting","error":"e","detail":"d"})", "starting|none|none"},
      {"launch", R"("launch":{"state":"crashed"})", "ready|none|none"},
      {"launch", R"("launch":"failed")", "ready|none|none"},

      {"terminal", R"("terminal":{"runtimes":[{"backend":"tmux"}],"available":false})", "false|" + kDefaultReason},
      {"terminal", R"("terminal":{"runtimes":[{"backend":"pty"},{"backend":"tmux"}]})", "true|none"},
      {"terminal", R"("terminal":{"available":true})", "true|none"},
      {"terminal", R"("terminal":{"runtimes":[{"backend":"pty"}],"reason":"pane closed"})", "false|pane closed"},
      {"terminal", R"("terminal":{"runtimes":["tmux"],"available":"yes","reason":""})", "false|" + kDefaultReason},
      {"terminal", R"("terminal":[{"backend":"tmux"}])", "false|" + kDefaultReason},

      {"wyl", R"("wyl":"owner/name-2")", "owner/name-2"},
      {"wyl", R"("wyl":"Owner/name")", kNone},
      {"wyl", R"("wyl":"owner")", kNone},
      {"wyl", R"("wyl":"-owner/name")", kNone},
      {"wyl", "\"wyl\":\"" + std::string(64, 'o') + "/" + std::string(64, 'n') + "\"",
       std::string(64, 'o') + "/" + std::string(64, 'n')},
      {"wyl", "\"wyl\":\"" + std::string(65, 'o') + "/n\"", kNone},

      {"viewerUrl", R"("viewerUrl":"https://view.example/s/1")", "https://view.example/s/1"},
      {"viewerUrl", R"("viewerUrl":"https:/view")", kNone},
      {"viewerUrl", R"("viewerUrl":"https://view.example/\u00a0")", kNone},
      {"viewerUrl", R"("viewerUrl":"javascript://x")", kNone},
      {"viewerError", R"("viewerError":"  bad\u0000gateway ")", "bad gateway"},

      {"verdict", R"("verdict":{"ready":"yes"})", kNone},
      {"verdict", R"("verdict":{"ready":true,"errors":1e9,"warnings":-3,"summary":" ok "})", "true/ok/9999/0/"},
      {"verdict", R"("verdict":{"ready":false,"phases":[{"name":" Build\t"},{"id":"t","name":"Test","state":"active"},)"
                  R"({"name":""},{"name":"Ship","state":"done"},{"name":"Tag","state":"later"}]})",
       "false/none/0/0/[build:Build:pending][t:Test:active][ship:Ship:done][tag:Tag:pending]"},

      {"forkedFrom", R"("forkedFrom":{"agentId":"x"})", "x/a corvane"},
      {"forkedFrom", R"("forkedFrom":{"agentId":"x","name":""})", "x/a corvane"},
      {"forkedFrom", R"("forkedFrom":{"agentId":"x","name":"parent"})", "x/parent"},
      {"forkedFrom", R"("forkedFrom":{"agentId":""})", kNone},
      {"forkable", R"("forkable":true)", "true"},
      {"forkable", R"("forkable":"true")", kNone},

      {"resumeMode", R"("resumeMode":"fresh")", "fresh"},
      {"resumeMode", R"("resumeMode":"Fresh")", kNone},
      {"permissionMode", R"("permissionMode":"bypassPermissions")", "bypassPermissions"},
      {"permissionMode", R"("permissionMode":"plan-mode")", kNone},
      {"permissionMode", "\"permissionMode\":\"" + std::string(33, 'p') + "\"", kNone},
      {"namedAgent", R"("namedAgent":"reviewer_1-b")", "reviewer_1-b"},
      {"namedAgent", R"("namedAgent":"code reviewer")", kNone},
      {"namedAgent", "\"namedAgent\":\"" + std::string(65, 'n') + "\"", kNone},

      {"cloud", R"("location":"cloud")", "The cloud/idle/none/0/0"},
      {"cloud", R"("location":"local","cloud":{"place":"Far"})", kNone},
      {"cloud", R"("location":"cloud","cloud":{"place":"  ","state":"working","activity":"Reading","messages":3})",
       "The cloud/working/Reading/0/3"},

      {"launchArgs", R"("launchArgs":["--a",1,"b",null])", "--a,b"},
      {"launchArgs", R"("launchArgs":"--a")", ""},

      {"activity", R"("activity":{"state":"working","epoch":"e1","revision":3,"validForMs":45000.7})",
       "working/e1/3/30000"},
      {"activity", R"("activity":{"state":"idle","epoch":"e1","revision":0,"validForMs":1500.9})", "idle/e1/0/1500"},
      {"activity", R"("activity":{"state":"idle","epoch":"e1","revision":3.0,"validForMs":10})", kNone},
      {"activity", R"("activity":{"state":"idle","epoch":"e1","revision":3,"validForMs":-1})", kNone},
      {"activity", R"("activity":{"state":"busy","epoch":"e1","revision":3,"validForMs":10})", kNone},
      {"activity", R"("activity":{"state":"idle","epoch":"","revision":3,"validForMs":10})", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " <- " + c.members.substr(0, 160));
    ASSERT_TRUE(fields().count(c.field)) << "no such field view";
    EXPECT_EQ(fields().at(c.field)(read(c.members)), c.expected);
  }
}

TEST(AgentTest, OnlyAMissingIdentityMakesTheRecordUnreadable) {
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {R"({})", false},
      {R"({"id":5})", false},
      {R"({"id":null})", false},
      {R"({"id":"a","name":5})", false},
      {R"({"id":"a","status":false})", false},
      {R"({"id":"a","grid":"x"})", false},
      {R"({"id":"a","grid":[]})", false},
      {R"({"id":"a","name":null,"status":null,"grid":null})", true},
      {R"({"id":"a","engine":5,"project":7,"terminal":"x","launch":[],"verdict":1,"cloud":2})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    json::object object = json::parse(c.text).as_object();
    if (c.readable) {
      EXPECT_NO_THROW(Agent::fromJson(object));
    } else {
      EXPECT_THROW(Agent::fromJson(object), AgentReadError);
    }
  }
}

TEST(AgentTest, RuntimeModelIdIsCheckedAgainstTheAgent) {
  struct Case {
    json::value selectedModel;
    std::string agentId;
    std::optional<std::string> engine;
    std::string expected;  // effort|model|label, or none
  } cases[] = {
      {"runtime-v1:a%2Fb:claude:opus-4-1@High", "a/b", "claude", "high|opus-4-1|Opus 4.1"},
      {"RUNTIME-V1:a1:CLAUDE:Sonnet%5B1m%5D@MAX", "a1", "Claude", "max|Sonnet[1m]|Sonnet[1m]"},
      {"runtime-v1:A1:claude:opus@high", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:opus@high", "a1", std::nullopt, kNone},
      {"runtime-v1:a1:claude:opus@", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:opus@hi gh", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:opus@high\n", "a1", "claude", kNone},
      {"runtime-v1:a%2:claude:opus@high", "a%2", "claude", kNone},
      {"runtime-v1:a1:claude:%FF@high", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:%3Csynthetic%3E@high", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:%20%20opus%20@high", "a1", "claude", "high|opus|Opus"},
      {"runtime-v1:a1:claude:x%0Ay@high", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:%20%20@high", "a1", "claude", kNone},
      {"runtime-v1:a1:claude:gpt:5@low", "a1", "claude", "low|gpt:5|gpt:5"},
      {json::value("runtime-v1:a1:claude:" + std::string(256, 'm') + "@low"), "a1", "claude",
       "low|" + std::string(256, 'm') + "|" + std::string(256, 'm')},
      {json::value("runtime-v1:a1:claude:" + std::string(257, 'm') + "@low"), "a1", "claude", kNone},
      // Within 256 once decoded and trimmed, but the raw id is over 1024.
      {json::value("runtime-v1:a1:claude:" + repeat("%20", 80) + repeat("%41", 250) + "@low"), "a1", "claude",
       "low|" + std::string(250, 'A') + "|" + std::string(250, 'A')},
      {json::value("runtime-v1:a1:claude:" + repeat("%20", 100) + repeat("%41", 250) + "@low"), "a1", "claude",
       kNone},
      {"runtime-v1:a1:opencode:gpt-5%20%20%20%2Fhome%2Fu@low", "a1", "opencode", "low|gpt-5|GPT-5"},
      {"runtime-v1:a1:opencode:gpt-5%20%20%20~%2Fsrc@low", "a1", "opencode", "low|gpt-5|GPT-5"},
      {"runtime-v1:a1:opencode:gpt-5%20%20%20%20D%3A%5Csrc@low", "a1", "opencode", "low|gpt-5|GPT-5"},
      {"runtime-v1:a1:opencode:gpt-5%20%20%2Fhome@low", "a1", "opencode", "low|gpt-5  /home|gpt-5  /home"},
      {"runtime-v1:a1:claude:gpt-5%20%20%20%2Fhome@low", "a1", "claude", "low|gpt-5   /home|gpt-5   /home"},
      {42, "a1", "claude", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::serialize(c.selectedModel).substr(0, 120));
    auto got = runtimeModelDetails(c.selectedModel, c.agentId, c.engine);
    EXPECT_EQ(got ? got->effort + "|" + got->model + "|" + got->label : kNone, c.expected);
  }
}

TEST(AgentTest, ModelDisplayNames) {
  struct Case {
    std::string id, expected;
  } cases[] = {
      {"haiku", "Haiku"},
      {"claude-opus-4-1", "Opus 4.1"},
      {"CLAUDE-SONNET-4.5", "Sonnet 4.5"},
      {"sonnet[1m]", "Sonnet[1m]"},
      {"claude-sonnet-4-5[1m]", "Sonnet 4.5[1m]"},
      {"fable-2", "Fable 2"},
      {"opus-4-100", "opus-4-100"},
      {"claude-3-5-haiku", "claude-3-5-haiku"},
      {"gpt-4.1", "GPT-4.1"},
      {"gpt-5-codex", "GPT-5 Codex"},
      {"GPT-5-LUNA", "GPT-5 Luna"},
      {"gpt-5-mini", "gpt-5-mini"},
      {"o3", "o3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(modelDisplayName(c.id), c.expected);
  }
}

TEST(AgentTest, AutomaticNamesAndDisplayName) {
  struct Case {
    std::string name;
    bool automatic;
  } names[] = {
      {"agent-12", true},
      {"corvane-1", true},
      {"agent-0", false},
      {"agent-012", false},
      {"Agent-1", false},
      {"agent-12\n", false},
      {"Fix login corvane 3-12 9:05", true},
      {"x corvane 03-12 19:05:33", true},
      {"x corvane 3-12 9:5", false},
      {" corvane 3-12 9:05", false},
      {"a\nb corvane 3-12 9:05", false},
      {"x corvane \xD9\xA3-\xD9\xA1 9:05", false},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAutomaticCorvaneName(c.name), c.automatic);
  }

  struct Shown {
    std::string members, expected;
  } shown[] = {
      {R"("name":"agent-12","title":"  Fix login  ")", "Fix login"},
      {R"("name":"agent-12")", "Untitled Pane"},
      {R"("name":"agent-12","title":" \u00a0 ")", "Untitled Pane"},
      {R"("name":"agent-0","title":"Fix login")", "agent-0"},
      {R"("title":"Fix login")", "corvane"},
  };
  for (const Shown& c : shown) {
    SCOPED_TRACE(c.members);
    EXPECT_EQ(read(c.members).displayName(), c.expected);
  }
}

TEST(AgentTest, SessionAbilities) {
  struct Case {
    std::string members;
    bool resume, pause, fork, fresh;
  } cases[] = {
      {R"("engine":"claude","sessionId":"s")", true, true, true, false},
      {R"("engine":"codex")", false, false, true, false},
      {R"("engine":"terminal")", false, true, false, false},
      {R"("engine":"opencode","forkable":false)", false, false, false, false},
      {R"("engine":"gemini","forkable":true,"resumeMode":"shell")", false, true, true, false},
      {R"("resumeMode":"fresh","sessionId":"s")", false, true, false, true},
      {R"("resumeMode":"conversation")", false, true, false, true},
      {R"("resumeMode":"conversation","sessionId":"s")", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    Agent a = read(c.members);
    EXPECT_EQ(a.canResumeConversation(), c.resume);
    EXPECT_EQ(a.canPauseAndResume(), c.pause);
    EXPECT_EQ(a.canFork(), c.fork);
    EXPECT_EQ(a.resumesFreshConversation(), c.fresh);
  }
  EXPECT_TRUE(read(R"("status":"stopped")").isStopped());
}

TEST(AgentTest, ContinuesSession) {
  struct Case {
    std::string first, later;
    bool continues;
  } cases[] = {
      {R"("sessionId":"s")", R"("sessionId":"s")", true},
      {R"("sessionId":"s")", R"("sessionId":"t")", false},
      {R"("sessionId":"s")", "", true},
      {R"("sessionId":"s")", R"("sessionId":"")", true},
      {"", R"("sessionId":"s")", false},
      {R"("createdAt":"2026-03-01T09:30:00Z")", R"("createdAt":"2026-03-01T10:30:00+01:00")", true},
      {R"("createdAt":"2026-03-01T09:30:00Z")", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.later);
    EXPECT_EQ(read(c.first).continuesSession(read(c.later)), c.continues);
  }
}

TEST(AgentTest, CopyWithChangesOnlyWhatItIsGiven) {
  Agent a = read(R"("name":"old","status":"active","closePlan":{"state":"waiting","detail":"d"},)"
                 R"("terminal":{"available":true},"engine":"claude","lastOpenedAt":"2026-03-01T09:30:00Z")");
  EXPECT_EQ(a.copyWith({}), a);

  Agent renamed = a.copyWith({.name = "new", .status = "stopped", .terminalAvailable = false});
  EXPECT_EQ(renamed.name, "new");
  EXPECT_EQ(renamed.status, "stopped");
  EXPECT_FALSE(renamed.terminalAvailable);
  EXPECT_EQ(renamed.closePlanState, "waiting");
  EXPECT_EQ(renamed.engine, "claude");
  EXPECT_EQ(renamed.lastOpenedAt, a.lastOpenedAt);

  Agent cleared = a.copyWith({.clearClosePlan = true});
  EXPECT_FALSE(cleared.closePlanState);
  EXPECT_FALSE(cleared.closePlanDetail);
  EXPECT_EQ(cleared.name, "old");

  auto context = AgentGitContext::fromJson(json::parse(R"({"state":"unavailable"})"));
  Agent withContext = a.copyWith({.gitContext = context, .lastOpenedAt = a.lastOpenedAt.value() + hours(1)});
  EXPECT_EQ(withContext.gitContext, context);
  EXPECT_EQ(withContext.lastOpenedAt, a.lastOpenedAt.value() + hours(1));
}

TEST(AgentTest, DisplayProjectPrefersTheGitContext) {
  const std::string project = R"("project":{"name":"app","cwd":"/src/app","repository":"r","branch":"main"})";
  struct Case {
    std::string members;
    std::string expected;  // name|branch|repository
  } cases[] = {
      {project, "app|main|r"},
      {project + R"(,"gitContext":{"state":"observed","current":{"name":"wt","cwd":"/src/wt","branch":"fix"}})",
       "wt|fix|none"},
      {project + R"(,"gitContext":{"state":"unavailable"})", "app|none|none"},
      {R"("gitContext":{"state":"unavailable"})", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    auto shown = read(c.members).displayProject();
    EXPECT_EQ(shown ? shown->name + "|" + show(shown->branch) + "|" + show(shown->repository) : kNone, c.expected);
  }
}

TEST(AgentTest, CloudLinksAndPullRequest) {
  AgentCloud cloud = AgentCloud::fromJson(json::parse(
      R"({"place":")" + std::string(100, 'p') + R"(","state":"needs_input","messages":-1,"links":[)"
      R"({"label":"docs","url":"http://example.com"},{"label":"  ","url":"https://example.com"},)"
      R"({"label":"files","url":"https://github.com/o/r/pull/12/files"},)"
      R"({"label":" PR ","url":"https://github.com/o/r.js/pull/12"},"x",{"label":"site","url":"https://example.com"}]})"));
  EXPECT_EQ(cloud.place, std::string(80, 'p'));
  EXPECT_EQ(cloud.state, "needs_input");
  EXPECT_FALSE(cloud.working());
  EXPECT_EQ(cloud.messages, 0);
  ASSERT_EQ(cloud.links.size(), 3u);
  EXPECT_EQ(cloud.links[1].label, " PR ");
  auto pr = cloud.pullRequest();
  ASSERT_TRUE(pr);
  EXPECT_EQ(pr->url, "https://github.com/o/r.js/pull/12");

  AgentCloud starting = AgentCloud::fromJson(json::parse(R"({"state":"starting","messages":2.5})"));
  EXPECT_TRUE(starting.working());
  EXPECT_EQ(starting.messages, 0);
  EXPECT_FALSE(starting.pullRequest());
}

TEST(AgentTest, VerdictPhases) {
  std::string phases;
  for (int i = 0; i < 20; ++i) phases += std::string(i ? "," : "") + (i % 3 == 0 ? "7" : R"({"name":"p)" + std::to_string(i) + R"("})");
  auto verdict = AgentVerdict::fromJson(json::parse(R"({"ready":true,"phases":[)" + phases + "]}"));
  ASSERT_TRUE(verdict);
  // Of the first 12 entries, those at 0, 3, 6 and 9 are unreadable.
  EXPECT_EQ(verdict->phases.size(), 8u);
  EXPECT_EQ(verdict->phases.back().name, "p11");

  struct Case {
    std::string states;  // one letter per phase
    std::string current;
  } cases[] = {
      {"", kNone}, {"ppp", kNone}, {"dap", "1"}, {"ddp", "1"}, {"dfpp", "1"}, {"apa", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.states);
    AgentVerdict v;
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      AgentPhaseState s = c.states[i] == 'a'   ? AgentPhaseState::Active
                          : c.states[i] == 'd' ? AgentPhaseState::Done
                          : c.states[i] == 'f' ? AgentPhaseState::Failed
                                               : AgentPhaseState::Pending;
      v.phases.push_back(AgentPhase{std::to_string(i), "n", s, std::nullopt});
    }
    auto current = v.currentPhase();
    EXPECT_EQ(current ? current->id : kNone, c.current);
  }
}

TEST(AgentTest, ActivityEqualityIgnoresValidity) {
  AgentActivity a{"working", "e", 3, 100};
  AgentActivity b{"working", "e", 3, 30000};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<AgentActivity>()(a), std::hash<AgentActivity>()(b));
  EXPECT_NE(a, (AgentActivity{"working", "e", 4, 100}));
}

TEST(AgentTest, SameMachineId) {
  EXPECT_TRUE(sameMachineId("AB-12", "ab12"));
  EXPECT_TRUE(sameMachineId("-a-b-", "AB"));
  EXPECT_FALSE(sameMachineId("ab-12", "ab13"));
}

}  // namespace
}  // namespace corvane
