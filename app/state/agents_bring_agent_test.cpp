#include <gtest/gtest.h>

#include "app/state/agents_services.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

class OneSwarm final : public BringAgentSwarms {
 public:
  bool controllerOpen(const std::string&) const override { return open; }
  Future<void> openController(const std::string&) override {
    open = true;
    return readyVoid();
  }
  std::optional<BringAgentSwarmView> view(const std::string&, const std::string& userId) const override {
    seenUser = userId;
    return BringAgentSwarmView{.name = "Team", .userRole = "collaborator", .userMayWrite = true};
  }
  Future<void> refresh(const std::string&) override { return readyVoid(); }
  void release(const std::string&) override { open = false; }
  std::optional<std::string> activeSwarmId() const override { return std::nullopt; }
  bool open = false;
  mutable std::string seenUser;
};

TEST(BringAgentOnJoin, TheStateObjectAsksTheSignedInUserThroughItsJoinRequests) {
  MachinesFixture f;
  f.withAgents = true;
  f.service->replies["/api/auth/me"] = {
      {200, R"({"success":true,"data":{"user":{"id":"u1","email":"ada@example.test"}}})"}};
  AppNotifier& app = f.started();
  ASSERT_TRUE(app.currentUser());
  // Without the Swarm side bound nothing is offered.
  auto nothing = app.offerBringAgent("s1");
  EXPECT_TRUE(nothing.isComplete());
  EXPECT_FALSE(app.joinAccountRequest());

  OneSwarm swarm;
  agentsServicesOf(app)->bindBringAgentSwarms(&swarm);
  auto offering = app.offerBringAgent("s1");
  f.loop.runUntilIdle();
  auto request = app.joinAccountRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(swarm.seenUser, "u1");
  // Unanswered, the offer goes after 900 s and the Swarm opened for it is released.
  f.loop.advance(std::chrono::seconds(900));
  EXPECT_TRUE(offering.isComplete());
  EXPECT_FALSE(app.joinAccountRequest());
  EXPECT_FALSE(swarm.open);
  agentsServicesOf(app)->bindBringAgentSwarms(nullptr);
}

}  // namespace
}  // namespace corvane
