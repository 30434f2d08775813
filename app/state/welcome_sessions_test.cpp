#include "app/state/welcome_sessions.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using Hits = std::optional<std::vector<SessionContentHit>>;

class ScriptedWelcomeHost final : public WelcomeHost {
 public:
  explicit ScriptedWelcomeHost(FakeLoop& loop) : loop_(loop) {}
  const Clock& clock() const override { return loop_.clock(); }
  std::set<std::string> knownAgentIds() const override { return *known; }
  std::vector<SwarmDestination> agentRows() const override { return *rows; }
  std::vector<std::string> searchableMachineIds() const override { return *machines; }
  Future<Hits> searchSessions(const std::string& machineId, WallTime from, WallTime to) override {
    searched->push_back(machineId);
    EXPECT_EQ(to - from, std::chrono::days(30));
    auto it = held->find(machineId);
    if (it != held->end()) return it->second.future();
    auto found = hits->find(machineId);
    return Future<Hits>::ready(found == hits->end() ? Hits{} : found->second);
  }
  std::string machineName(const std::string& machineId) const override {
    return machineId == "m1" ? "Ada's laptop" : "";
  }

  // Shared with the test, which keeps them after the host moved into the list.
  std::shared_ptr<std::set<std::string>> known = std::make_shared<std::set<std::string>>();
  std::shared_ptr<std::vector<SwarmDestination>> rows = std::make_shared<std::vector<SwarmDestination>>();
  std::shared_ptr<std::vector<std::string>> machines = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::map<std::string, Hits>> hits = std::make_shared<std::map<std::string, Hits>>();
  std::shared_ptr<std::map<std::string, Completer<Hits>>> held = std::make_shared<std::map<std::string, Completer<Hits>>>();
  std::shared_ptr<std::vector<std::string>> searched = std::make_shared<std::vector<std::string>>();

 private:
  FakeLoop& loop_;
};

WallTime hoursAgo(const FakeLoop& loop, int hours) { return loop.clock().wallNow() - std::chrono::hours(hours); }

SessionContentHit toolSession(const std::string& machineId, const std::string& id, bool open,
                              std::optional<std::string> openIn, std::optional<WallTime> at,
                              std::string title = "") {
  SessionContentHit hit;
  hit.machineId = machineId;
  hit.sessionId = id;
  hit.external = ExternalSessionRef{.sessionId = id, .open = open, .engine = "claude", .cwd = "/w", .title = std::move(title),
                                    .openIn = std::move(openIn)};
  hit.lastAt = at;
  return hit;
}

struct WelcomeRig {
  FakeLoop loop;
  ScriptedWelcomeHost* host = nullptr;
  std::unique_ptr<WelcomeSessions> sessions;
  WelcomeRig() {
    auto h = std::make_unique<ScriptedWelcomeHost>(loop);
    host = h.get();
    sessions = std::make_unique<WelcomeSessions>(std::move(h));
  }
  ~WelcomeRig() { sessions->dispose(); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const SwarmDestination& d : sessions->latest()) out.push_back(d.title);
    return out;
  }
};

TEST(WelcomeSessions, NothingKnownAndNoHitsGiveAnEmptyListUntilAKnownAgentAppears) {
  WelcomeRig r;
  *r.host->machines = {"m1"};
  r.sessions->load().ignore();
  r.loop.runUntilIdle();
  EXPECT_TRUE(r.sessions->latest().empty());
  EXPECT_FALSE(r.sessions->loading());
  r.sessions->appChanged();
  EXPECT_EQ(r.host->searched->size(), 1u) << "nothing new: no second load";

  const std::string id = agentDestinationId("m1", "a1");
  *r.host->known = {id};
  *r.host->rows = {{id, "a1", "m1", "Builder", hoursAgo(r.loop, 1), "Ada's laptop"},
                   {agentDestinationId("m1", "a2"), "a2", "m1", "Never opened", hoursAgo(r.loop, 0), ""}};
  r.sessions->appChanged();
  r.loop.runUntilIdle();
  EXPECT_EQ(r.titles(), (std::vector<std::string>{"Builder"}));
}

TEST(WelcomeSessions, OtherToolsSessionsJoinTheSixNewestUnlessTheyAreOpenInTheirOwnApp) {
  WelcomeRig r;
  *r.host->machines = {"m1", "m2"};
  (*r.host->hits)["m1"] = std::vector<SessionContentHit>{
      toolSession("m1", "in-app", true, "app", hoursAgo(r.loop, 1), "Open in its app"),
      toolSession("m1", "in-terminal", true, "terminal", hoursAgo(r.loop, 2), "Open in a terminal"),
      toolSession("m1", "closed", false, std::nullopt, hoursAgo(r.loop, 3)),
      toolSession("m1", "no-time", false, std::nullopt, std::nullopt, "Without a time"),
  };
  std::vector<SessionContentHit> many;
  for (int i = 4; i < 10; ++i) {
    many.push_back(toolSession("m2", "s" + std::to_string(i), false, std::nullopt, hoursAgo(r.loop, i * 10),
                               "Old " + std::to_string(i)));
  }
  (*r.host->hits)["m2"] = many;
  r.sessions->load().ignore();
  r.loop.runUntilIdle();
  EXPECT_EQ(r.titles(), (std::vector<std::string>{"Open in a terminal", "Untitled conversation", "Old 4", "Old 5",
                                                  "Old 6", "Old 7"}));
  EXPECT_EQ(r.sessions->latest()[0].detail, "Ada's laptop");
}

TEST(WelcomeSessions, KnownRowsShowAtOnceAndAMachineSeenLaterIsSearchedOnItsOwnChange) {
  WelcomeRig r;
  const std::string id = agentDestinationId("m1", "a1");
  *r.host->known = {id};
  *r.host->rows = {{id, "a1", "m1", "Builder", hoursAgo(r.loop, 5), ""}};
  *r.host->machines = {"m1"};
  (*r.host->held)["m1"] = Completer<Hits>();
  r.sessions->load().ignore();
  r.loop.runUntilIdle();
  EXPECT_TRUE(r.sessions->loading());
  EXPECT_EQ(r.titles(), (std::vector<std::string>{"Builder"}));
  *r.host->machines = {"m1", "m2"};
  r.sessions->appChanged();
  EXPECT_EQ(r.host->searched->size(), 1u) << "no load while one runs";
  (*r.host->held)["m1"].complete(std::vector<SessionContentHit>{toolSession("m1", "s", false, std::nullopt, hoursAgo(r.loop, 1), "Recent")});
  r.loop.runUntilIdle();
  EXPECT_FALSE(r.sessions->loading());
  EXPECT_EQ(r.titles(), (std::vector<std::string>{"Recent", "Builder"}));
  r.sessions->appChanged();
  r.loop.runUntilIdle();
  EXPECT_EQ(*r.host->searched, (std::vector<std::string>{"m1", "m1", "m2"}));
}

TEST(WelcomeSessions, ASearchEndingAfterDisposeChangesNothing) {
  WelcomeRig r;
  *r.host->machines = {"m1"};
  (*r.host->held)["m1"] = Completer<Hits>();
  r.sessions->load().ignore();
  r.loop.runUntilIdle();
  r.sessions->dispose();
  (*r.host->held)["m1"].complete(std::vector<SessionContentHit>{toolSession("m1", "s", false, std::nullopt, std::nullopt)});
  r.loop.runUntilIdle();
  EXPECT_TRUE(r.sessions->latest().empty());
}

}  // namespace
}  // namespace corvane
