#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

class ScriptedJoinRecord final : public SwarmJoinRecord {
 public:
  Future<std::vector<std::string>> fresh(std::string userId, std::vector<std::string> listed,
                                         std::set<std::string>) override {
    asked.push_back(userId);
    if (fails) return Future<std::vector<std::string>>::failed(std::runtime_error("store closed"));
    return Future<std::vector<std::string>>::ready(std::move(listed));
  }
  Future<void> mark(std::string, std::string swarmId) override {
    marked.push_back(swarmId);
    return readyVoid();
  }
  std::vector<std::string> asked;
  std::vector<std::string> marked;
  bool fails = false;
};

// The Swarms as the offer reads them: each is readable, with the user's role.
class JoinOfferSwarms final : public BringAgentSwarms {
 public:
  bool controllerOpen(const std::string& id) const override { return open.contains(id); }
  Future<void> openController(const std::string& id) override {
    open.insert(id);
    opened.push_back(id);
    return readyVoid();
  }
  std::optional<BringAgentSwarmView> view(const std::string& id, const std::string&) const override {
    return BringAgentSwarmView{id, roles.count(id) ? roles.at(id) : "collaborator", true, false};
  }
  Future<void> refresh(const std::string&) override { return readyVoid(); }
  void release(const std::string& id) override { open.erase(id); }
  std::optional<std::string> activeSwarmId() const override { return std::nullopt; }
  std::set<std::string> open;
  std::vector<std::string> opened;
  std::map<std::string, std::string> roles;
};

struct JoinRig {
  JoinRig() {
    f.make();
    offers = std::make_unique<BringAgentOffers>(
        swarms, BringAgentOffers::Hooks{.userId = [this] { return user; },
                                        .markJoinSeen = [this](const std::string& id) { record->mark(*user, id).ignore(); },
                                        .ask = [this](std::string id, std::string, std::string) {
                                          asked.push_back(id);
                                          return Future<std::optional<bool>>::ready(true);
                                        }});
    f.machines->attachJoinOffers({.record = record,
                                  .offers = offers.get(),
                                  .userId = [this] { return user; },
                                  .ownsSwarm = [this](const std::string& id, const std::string&) {
                                    return owned.contains(id);
                                  }});
  }
  MachinesFixture f;
  std::shared_ptr<ScriptedJoinRecord> record = std::make_shared<ScriptedJoinRecord>();
  JoinOfferSwarms swarms;
  std::unique_ptr<BringAgentOffers> offers;
  std::optional<std::string> user = "u1";
  std::set<std::string> owned;
  std::vector<std::string> asked;
};

TEST(MachineJoinOffers, NewSwarmsTheUserDoesNotOwnGetTheOffer) {
  JoinRig r;
  r.owned = {"s-own"};
  r.swarms.roles["s-view"] = "viewer";
  r.offers->noteOffered("u1", "s-done");
  r.f.machines->addMachineWhereNew({"s-own", "s-view", "s-done", "s-new"}, {}).ignore();
  r.f.loop.runUntilIdle();
  EXPECT_EQ(r.swarms.opened, (std::vector<std::string>{"s-view", "s-new"}));
  EXPECT_EQ(r.asked, std::vector<std::string>{"s-new"});
  EXPECT_EQ(r.record->marked, std::vector<std::string>{"s-new"});
  EXPECT_TRUE(r.offers->offered().contains("u1/s-own"));
  EXPECT_TRUE(r.offers->offered().contains("u1/s-view"));
  EXPECT_FALSE(r.f.machines->joinCheckRunning());
}

TEST(MachineJoinOffers, NothingIsCheckedWithoutAUserAndAFailureIsOnlyLogged) {
  JoinRig r;
  r.user.reset();
  r.f.machines->addMachineWhereNew({"s1"}, {}).ignore();
  EXPECT_TRUE(r.record->asked.empty());
  r.user = "u1";
  r.record->fails = true;
  auto checking = r.f.machines->addMachineWhereNew({"s1"}, {});
  r.f.loop.runUntilIdle();
  EXPECT_TRUE(checking.isComplete());
  EXPECT_FALSE(checking.hasError());
  EXPECT_TRUE(r.swarms.opened.empty());
}

TEST(MachineJoinOffers, JoiningAsACollaboratorOffersAtOnce) {
  JoinRig r;
  r.f.machines->addMachineOnJoin("s1", "viewer").ignore();
  r.f.machines->addMachineOnJoin("s2", "collaborator").ignore();
  r.f.loop.runUntilIdle();
  EXPECT_EQ(r.asked, std::vector<std::string>{"s2"});
}

}  // namespace
}  // namespace corvane
