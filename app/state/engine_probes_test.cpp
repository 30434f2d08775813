#include "app/state/engine_probes.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

class EngineProbesTest : public testing::AgentsLoopbackFixture {
 protected:
  void TearDown() override {
    probes.dispose();
    AgentsLoopbackFixture::TearDown();
  }
  size_t probesSent() const { return daemon.receivedOfType("engines_probe").size(); }
  void answerEngines(json::value engines) {
    daemon.reply("engines_probe", ScriptedReply::with(json::object{{"engines", std::move(engines)}}));
  }

  EngineProbes probes{machines, {"claude", "codex"}};
};

TEST_F(EngineProbesTest, ProbesOnceUnlessForced) {
  answerEngines(json::array{json::object{{"engine", "codex"}, {"installed", true}, {"signedIn", false}},
                            json::object{{"installed", true}}});
  int changes = 0;
  probes.changed = [&] { ++changes; };
  auto first = probes.probeEngines("machine-1");
  auto joined = probes.probeEngines("machine-1");
  await(first);
  EXPECT_TRUE(joined.isComplete());
  EXPECT_EQ(probesSent(), 1u);
  EXPECT_EQ(daemon.receivedOfType("engines_probe").at(0).at("payload").at("engines"),
            (json::value{"claude", "codex"}));
  EXPECT_EQ(changes, 2);  // started, ended
  const MachineEngines* known = probes.engines("machine-1");
  ASSERT_NE(known, nullptr);
  EXPECT_TRUE(known->probed);
  ASSERT_EQ(known->engines.size(), 1u);  // the unusable item is dropped
  EXPECT_EQ(probes.availability("machine-1", "codex")->signedIn, false);

  EXPECT_TRUE(probes.probeEngines("machine-1").isComplete());
  EXPECT_EQ(probesSent(), 1u);
  await(probes.probeEngines("machine-1", true));
  EXPECT_EQ(probesSent(), 2u);
  EXPECT_TRUE(probes.probeEngines("nowhere").isComplete());
}

TEST_F(EngineProbesTest, AFailedProbeKeepsTheOldAvailability) {
  answerEngines(json::array{json::object{{"engine", "claude"}, {"installed", true}}});
  await(probes.probeEngines("machine-1"));
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string error;
  };
  std::vector<Case> cases = {
      {"engines not a list", ScriptedReply::with(json::object{{"engines", json::object{}}}),
       "This machine could not report its engines"},
      {"refused with detail", ScriptedReply::refusal("BUSY", "The daemon is updating."), "The daemon is updating."},
      {"refused without detail", ScriptedReply::refusal("BUSY"), "BUSY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.reply("engines_probe", c.reply);
    await(probes.probeEngines("machine-1", true));
    const MachineEngines* known = probes.engines("machine-1");
    EXPECT_EQ(known->error, c.error);
    EXPECT_FALSE(known->probe.has_value());
    EXPECT_TRUE(probes.availability("machine-1", "claude")->installed);
  }
  answerEngines(json::array{});
  await(probes.probeEngines("machine-1", true));
  EXPECT_EQ(probes.engines("machine-1")->error, std::nullopt);
}

TEST_F(EngineProbesTest, ARelistedMachineIsProbedAfresh) {
  answerEngines(json::array{json::object{{"engine", "claude"}, {"installed", true}}});
  await(probes.probeEngines("machine-1"));
  machines.relist("machine-1");
  EXPECT_EQ(probes.engines("machine-1"), nullptr);
  await(probes.probeEngines("machine-1"));
  EXPECT_EQ(probesSent(), 2u);
}

}  // namespace
}  // namespace corvane
