#include "app/screens/workspace_tab_actions.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

std::string rowsOf(const TabMenuActions& a) {
  std::string out;
  for (const TabMenuRow& r : tabMenuRows(a)) out += (out.empty() ? "" : " ") + r.part;
  return out;
}

TEST(WorkspaceTabActions, SharedTabFactsFollowOwnershipAndPlace) {
  struct Row {
    const char* name;
    SharedTabMenuInput in;
    SharedTabMenu out;
  };
  const Row rows[] = {
      {"unshared, nothing offered", {}, {}},
      {"unshared tab offering messages", {.messagesOffered = true}, {.canInvite = true}},
      {"unshared while shared tabs answer", {.sharedTabsPending = true, .messagesOffered = true}, {}},
      {"owner on the sharing machine", {.ownedByMe = true, .onSharingMachine = true},
       {.shared = true, .owned = true, .canInvite = true}},
      {"owner elsewhere, tab on another machine", {.ownedByMe = true, .onOtherMachine = true},
       {.shared = true, .owned = true, .canMoveHere = true}},
      {"owner on a viewer device", {.ownedByMe = true, .viewerDevice = true, .onOtherMachine = true},
       {.shared = true, .owned = true}},
      {"member", {.ownedByMe = false, .onSharingMachine = true, .messagesOffered = true, .onOtherMachine = true},
       {.shared = true}},
  };
  for (const Row& r : rows) {
    const SharedTabMenu m = sharedTabMenu(r.in);
    EXPECT_EQ(m.shared, r.out.shared) << r.name;
    EXPECT_EQ(m.owned, r.out.owned) << r.name;
    EXPECT_EQ(m.canInvite, r.out.canInvite) << r.name;
    EXPECT_EQ(m.canMoveHere, r.out.canMoveHere) << r.name;
  }
}

TEST(WorkspaceTabActions, MenuRowsFollowTheFacts) {
  std::vector<std::string> ran;
  auto body = [&ran](const char* name) {
    return [&ran, name](const std::string& id) { ran.push_back(std::string(name) + ":" + id); };
  };
  const TabMenuBodies all{.rename = body("rename"),
                          .pause = body("pause"),
                          .invite = body("invite"),
                          .showMessages = body("messages"),
                          .stopSharing = body("stop"),
                          .moveHere = body("move"),
                          .leave = body("leave")};
  const SharedTabMenu owner{.shared = true, .owned = true, .canInvite = true, .canMoveHere = true};
  const SharedTabMenu member{.shared = true};
  struct Row {
    const char* name;
    TabMenuFacts facts;
    TabMenuBodies bodies;
    const char* rows;
  };
  const Row rows[] = {
      {"nothing known", {.enabled = true}, all, ""},
      {"writable Swarm", {.enabled = true, .pauseOffered = true}, all, "rename pause"},
      {"writable Swarm, no rename yet", {.enabled = true, .pauseOffered = true}, {.pause = body("pause")}, "pause"},
      {"owner of a shared tab", {.enabled = true, .messagesOffered = true, .shared = owner}, all,
       "invite messages stop move"},
      {"member of a shared tab", {.enabled = true, .shared = member}, all, "leave"},
      {"screen refusing commands", {.pauseOffered = true, .messagesOffered = true, .shared = owner}, all, ""},
      {"offered but no body", {.enabled = true, .messagesOffered = true, .shared = member}, {}, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(rowsOf(tabMenuActions(r.facts, "t2", r.bodies)), r.rows) << r.name;

  TabMenuActions a = tabMenuActions({.enabled = true, .pauseOffered = true, .paused = true}, "t2", all);
  EXPECT_TRUE(a.paused);
  a.onTogglePause();
  a.onRename();
  EXPECT_EQ(ran, (std::vector<std::string>{"pause:t2", "rename:t2"}));
}

struct PauseRig {
  FakeLoop loop;
  SwarmPtr linked = [] {
    auto t = std::make_shared<Swarm>("t1");
    t->superTabId = "st1";
    return t;
  }();
  SwarmPtr plain = std::make_shared<Swarm>("t2");
  std::vector<std::string> opened;
  std::vector<boost::json::object> sent;
  std::vector<std::string> hints;
  bool paused = false;
  bool hasSnapshot = true;
  std::optional<boost::json::object> answer = boost::json::object{};
  std::optional<std::string> failure;
  bool mounted = true;

  TabPauseHost host() {
    return {.tab = [this](const std::string& id) -> SwarmPtr {
              if (id == linked->id) return linked;
              if (id == plain->id) return plain;
              return nullptr;
            },
            .open = [this](const std::string& swarmId) {
              opened.push_back(swarmId);
              SwarmPauseTarget t;
              if (hasSnapshot) t.paused = [this] { return paused; };
              t.command = [this](boost::json::object c) {
                sent.push_back(std::move(c));
                return Future<std::optional<boost::json::object>>::ready(answer);
              };
              t.failureText = [this] { return failure; };
              return Future<SwarmPauseTarget>::ready(std::move(t));
            },
            .mounted = [this] { return mounted; },
            .showHint = [this](const std::string& t) { hints.push_back(t); }};
  }
  void run(const std::string& id) {
    Future<void> f = pauseSuperTab(host(), id);
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    EXPECT_FALSE(f.hasError());
  }
};

TEST(WorkspaceTabActions, PauseSendsTheOppositeOfTheSwarmsState) {
  struct Row {
    const char* name;
    bool paused, hasSnapshot, expected;
  };
  const Row rows[] = {
      {"running", false, true, true},
      {"paused", true, true, false},
      {"no snapshot", true, false, true},
  };
  for (const Row& r : rows) {
    PauseRig rig;
    rig.paused = r.paused;
    rig.hasSnapshot = r.hasSnapshot;
    rig.run("t1");
    ASSERT_EQ(rig.sent.size(), 1u) << r.name;
    EXPECT_EQ(rig.sent[0].at("type"), "tab.pause") << r.name;
    EXPECT_EQ(rig.sent[0].at("paused").as_bool(), r.expected) << r.name;
    EXPECT_EQ(rig.opened, std::vector<std::string>{"st1"}) << r.name;
    EXPECT_TRUE(rig.hints.empty()) << r.name;
  }
}

TEST(WorkspaceTabActions, ARefusedPauseShowsOneHint) {
  struct Row {
    const char* name;
    std::optional<std::string> failure;
    bool mounted;
    std::vector<std::string> hints;
  };
  const Row rows[] = {
      {"service's text", "This Swarm is read only.", true, {"This Swarm is read only."}},
      {"no text", std::nullopt, true, {kPauseFailed}},
      {"empty text", "", true, {kPauseFailed}},
      {"screen gone", "x", false, {}},
  };
  for (const Row& r : rows) {
    PauseRig rig;
    rig.answer.reset();
    rig.failure = r.failure;
    rig.mounted = r.mounted;
    rig.run("t1");
    EXPECT_EQ(rig.hints, r.hints) << r.name;
  }
}

TEST(WorkspaceTabActions, PauseSkipsTabsWithoutASwarm) {
  for (const char* id : {"t2", "gone"}) {
    PauseRig rig;
    rig.run(id);
    EXPECT_TRUE(rig.opened.empty()) << id;
    EXPECT_TRUE(rig.sent.empty()) << id;
  }
}

TEST(WorkspaceTabActions, NoPauseRowWithoutAnOpenSwarm) {
  Swarm tab("t1");
  EXPECT_FALSE(tabPauseFacts(nullptr, tab).offered);
}

}  // namespace
}  // namespace corvane
