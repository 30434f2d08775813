#include <gtest/gtest.h>

#include "app/state/agents_test_support.h"

namespace corvane {
namespace {

class AgentCodingMemoryTest : public testing::AgentsFixture {
 protected:
  AgentCodingMemoryTest() {
    machines.endpoints["own"] = endpoint("ws://127.0.0.1:18473/ws", 2);
  }
  static LocalCliEndpoint endpoint(std::string uri, int64_t version) {
    LocalCliEndpoint e;
    e.wsUri = std::move(uri);
    e.protocolVersion = version;
    return e;
  }
  AgentsNeighbours withUser() {
    AgentsNeighbours n = hooks();
    n.currentUserId = [this] { return user; };
    return n;
  }
  AgentsState& memoryAgents() {
    if (!own_) own_ = std::make_unique<AgentsState>(machines, withUser());
    return *own_;
  }
  void TearDown() override {
    if (own_) {
      own_->closeOwnerMemories();
      own_->dispose();
      loop.runUntilIdle();
    }
    AgentsFixture::TearDown();
  }

  std::optional<std::string> user = "user-1";
  std::unique_ptr<AgentsState> own_;
};

TEST_F(AgentCodingMemoryTest, NoneOnAViewerOrWithoutALocalEndpoint) {
  viewer = true;
  EXPECT_EQ(memoryAgents().openCodingMemoryConnection(), nullptr);
  viewer = false;
  machines.endpoints.clear();
  EXPECT_EQ(memoryAgents().openCodingMemoryConnection(), nullptr);
}

TEST_F(AgentCodingMemoryTest, AConnectionHoldsWhileItsOwnerAndEndpointDo) {
  struct Row {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Row> rows = {
      {"sign-in epoch", [&] { ++epoch; }},
      {"user", [&] { user = "user-2"; }},
      {"signed out", [&] { user.reset(); }},
      {"protocol version", [&] { machines.endpoints["own"].protocolVersion = 3; }},
      {"address", [&] { machines.endpoints["own"].wsUri = "ws://127.0.0.1:18474/ws"; }},
      {"endpoint gone", [&] { machines.endpoints.erase("own"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    epoch = 1;
    user = "user-1";
    machines.endpoints["own"] = endpoint("ws://127.0.0.1:18473/ws", 2);
    auto c = memoryAgents().openCodingMemoryConnection();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->valid());
    row.change();
    EXPECT_FALSE(c->valid());
    c->dispose();
    loop.runUntilIdle();
  }
  EXPECT_EQ(memoryAgents().openMemoryConnections(), 0u) << "a disposed connection leaves the set";
}

TEST_F(AgentCodingMemoryTest, TheFirstMachineWithALocalEndpointServes) {
  machines.table["a-first"] = testing::connectedMachine("Other");
  machines.endpoints["a-first"] = endpoint("ws://127.0.0.1:19000/ws", 1);
  auto c = memoryAgents().openCodingMemoryConnection();
  ASSERT_NE(c, nullptr);
  machines.endpoints["own"].protocolVersion = 9;
  EXPECT_TRUE(c->valid()) << "bound to the first machine's endpoint";
  machines.endpoints["a-first"].protocolVersion = 9;
  EXPECT_FALSE(c->valid());
}

TEST_F(AgentCodingMemoryTest, AConnectionDroppedUnclosedLeavesTheSetAtTheNextOpen) {
  auto dropped = memoryAgents().openCodingMemoryConnection();
  ASSERT_NE(dropped, nullptr);
  dropped.reset();
  auto kept = memoryAgents().openCodingMemoryConnection();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(memoryAgents().openMemoryConnections(), 1u);
  kept->dispose();
  loop.runUntilIdle();
  EXPECT_EQ(memoryAgents().openMemoryConnections(), 0u);
}

TEST_F(AgentCodingMemoryTest, ClosingTheOwnersMemoriesClosesEveryOpenOne) {
  auto a = memoryAgents().openCodingMemoryConnection();
  auto b = memoryAgents().openCodingMemoryConnection();
  int told = 0;
  a->addListener([&] { ++told; });
  EXPECT_EQ(memoryAgents().openMemoryConnections(), 2u);
  memoryAgents().closeOwnerMemories();
  loop.runUntilIdle();
  EXPECT_TRUE(a->closed());
  EXPECT_TRUE(b->closed());
  EXPECT_EQ(told, 1);
  EXPECT_EQ(memoryAgents().openMemoryConnections(), 0u);
}

}  // namespace
}  // namespace corvane
