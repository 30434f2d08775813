#include "app/state/bring_agent_offer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

class FakeSwarms final : public BringAgentSwarms {
 public:
  bool controllerOpen(const std::string& id) const override { return open.contains(id); }
  Future<void> openController(const std::string& id) override {
    calls.push_back("open " + id);
    if (unreachable) return Future<void>::failed(std::runtime_error("org request failed"));
    open.insert(id);
    return readyVoid();
  }
  std::optional<BringAgentSwarmView> view(const std::string& id, const std::string&) const override {
    auto it = views.find(id);
    return it == views.end() ? std::nullopt : std::optional(it->second);
  }
  Future<void> refresh(const std::string& id) override {
    calls.push_back("refresh " + id);
    if (snapshotOnRefresh) views[id] = *snapshotOnRefresh;
    return readyVoid();
  }
  void release(const std::string& id) override {
    calls.push_back("release " + id);
    open.erase(id);
  }
  std::optional<std::string> activeSwarmId() const override { return active; }

  std::set<std::string> open;
  std::map<std::string, BringAgentSwarmView> views;
  std::optional<BringAgentSwarmView> snapshotOnRefresh;
  std::optional<std::string> active;
  bool unreachable = false;
  std::vector<std::string> calls;
};

class BringAgentOfferTest : public ::testing::Test {
 protected:
  BringAgentOffers& offers() {
    if (!offers_) {
      offers_ = std::make_unique<BringAgentOffers>(
          swarms, BringAgentOffers::Hooks{
                      .userId = [this] { return user; },
                      .markJoinSeen = [this](const std::string& id) { seen.push_back(id); },
                      .ask =
                          [this](std::string id, std::string name, std::string userId) {
                            asked.push_back(id + " " + name + " " + userId);
                            return answer.future();
                          },
                  });
    }
    return *offers_;
  }
  void TearDown() override {
    if (offers_) offers_->dispose();
  }
  void offer(const std::string& id) {
    offers().offer(id).ignore();
    loop.runUntilIdle();
  }
  static BringAgentSwarmView collaborator() {
    return {.name = "Design", .userRole = "collaborator", .userMayWrite = true, .userHasMainBuddy = false};
  }

  FakeLoop loop;
  FakeSwarms swarms;
  std::optional<std::string> user = "u1";
  std::vector<std::string> seen;
  std::vector<std::string> asked;
  Completer<std::optional<bool>> answer;

 private:
  std::unique_ptr<BringAgentOffers> offers_;
};

TEST_F(BringAgentOfferTest, ACollaboratorWithoutAnAgentIsAsked) {
  swarms.views["s1"] = collaborator();
  offers().offer("s1").ignore();
  loop.runUntilIdle();
  EXPECT_EQ(asked, (std::vector<std::string>{"s1 Design u1"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"s1"}));
  EXPECT_TRUE(offers().checking("s1"));
  offer("s1");  // a second check of the same Swarm is skipped while one runs
  EXPECT_EQ(asked.size(), 1u);
  answer.complete(true);
  loop.runUntilIdle();
  EXPECT_FALSE(offers().checking("s1"));
  EXPECT_EQ(swarms.calls.back(), "release s1");  // opened only for the check
}

TEST_F(BringAgentOfferTest, NoOffer) {
  struct Case {
    const char* what;
    std::optional<BringAgentSwarmView> view;
    bool offeredMark;
    bool seenMark;
  };
  BringAgentSwarmView viewer = collaborator();
  viewer.userRole = "viewer";
  BringAgentSwarmView owner = collaborator();
  owner.userRole = "owner";
  BringAgentSwarmView buddy = collaborator();
  buddy.userHasMainBuddy = true;
  BringAgentSwarmView readOnly = collaborator();
  readOnly.userMayWrite = false;
  std::vector<Case> cases = {
      {"a viewer", viewer, true, false},
      {"the owner", owner, true, false},
      {"a collaborator with a main buddy", buddy, false, true},
      {"a collaborator who may not write", readOnly, false, true},
      {"an unreadable Swarm", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    const std::string id = std::string("s-") + c.what;
    if (c.view) swarms.views[id] = *c.view;
    seen.clear();
    offer(id);
    EXPECT_TRUE(asked.empty()) << c.what;
    EXPECT_EQ(offers().offered().contains("u1/" + id), c.offeredMark) << c.what;
    EXPECT_EQ(!seen.empty(), c.seenMark) << c.what;
    EXPECT_FALSE(offers().checking(id)) << c.what;
    EXPECT_FALSE(swarms.controllerOpen(id)) << c.what;
  }
}

TEST_F(BringAgentOfferTest, TheSnapshotIsReadOnceMore) {
  swarms.snapshotOnRefresh = collaborator();
  offer("s1");
  EXPECT_EQ(swarms.calls, (std::vector<std::string>{"open s1", "refresh s1"}));
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(BringAgentOfferTest, KeepsWhatWasOpenOrShown) {
  swarms.views["s1"] = collaborator();
  swarms.views["s1"].userRole = "viewer";
  swarms.open.insert("s1");  // open before the check
  offer("s1");
  EXPECT_TRUE(swarms.controllerOpen("s1"));
  swarms.open.clear();
  swarms.active = "s1";  // the active tab's Swarm
  offer("s1");
  EXPECT_TRUE(swarms.controllerOpen("s1"));
}

TEST_F(BringAgentOfferTest, SignedOutOrUnreachable) {
  user.reset();
  offer("s1");
  EXPECT_TRUE(swarms.calls.empty());
  user = "u1";
  swarms.unreachable = true;
  offer("s1");
  EXPECT_EQ(swarms.calls, (std::vector<std::string>{"open s1"}));
  EXPECT_FALSE(offers().checking("s1"));  // tried again at the next join check

  // The user changed while the Swarm was read.
  swarms.unreachable = false;
  swarms.calls.clear();
  swarms.snapshotOnRefresh = collaborator();
  user = "u2";
  offers().offer("s1").ignore();
  user = "u3";
  loop.runUntilIdle();
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace corvane
