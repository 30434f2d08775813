#include "app/state/engine_change_retarget.h"

#include <gtest/gtest.h>

#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ScriptedReply;

TEST(RetargetRefusal, Sentences) {
  struct Case {
    std::string code;
    bool api;
    std::optional<std::string> detail;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GRID_ENGINE_UNSUPPORTED", false, std::nullopt, "Codex can only run on its own login, not a Local model."},
      {"GRID_ENGINE_UNSUPPORTED", true, std::nullopt, "Codex can only run on its own login, not an API model."},
      {"LOCAL_ONLY", true, std::nullopt, "Saved APIs can run only the corvanes on this computer."},
      {"LOCAL_ONLY", false, std::nullopt, "Couldn't change this corvane's model."},
      {"API_UNAVAILABLE", true, "Key expired", "Key expired"},
      {"API_UNAVAILABLE", true, std::nullopt, "Couldn't use this API. Try again."},
      {"ENGINE_LAUNCH_REFUSED", false, "", "Codex cannot start on this machine with the new model."},
      {"ENGINE_LAUNCH_REFUSED", false, "No GPU", "No GPU"},
      {"GRID_CONFIG_FAILED", false, std::nullopt, "Couldn't write Codex's Local-model configuration on this machine."},
      {"TMUX_FAILED", false, std::nullopt, "This machine's tmux did not answer. Try again in a moment."},
      {"GUEST_CORVANE", false, std::nullopt,
       "On a computer shared with you, a corvane keeps the model it started with. Start a new one to use another."},
      {"SOMETHING_NEW", false, "x", "Couldn't change this corvane's model."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retargetRefusalMessage(c.code, c.api, c.detail, "Codex"), c.expected) << c.code;
  }
}

class ModelRetargetsTest : public testing::AgentsLoopbackFixture {
 protected:
  void SetUp() override {
    AgentsLoopbackFixture::SetUp();
    json::object codex = testing::agentJson("a1", "s1");
    codex["engine"] = "codex";
    agents().replaceAgents(machine(), {Agent::fromJson(codex)});
  }
  void TearDown() override {
    retargets.dispose();
    AgentsLoopbackFixture::TearDown();
  }
  json::object sent() {
    auto frames = daemon.receivedOfType("agent_retarget");
    EXPECT_FALSE(frames.empty());
    json::object payload = frames.back().at("payload").as_object();
    payload.erase("requestId");
    return payload;
  }

  std::vector<std::string> banner;
  ModelRetargets retargets{agents(), machines, [this](const std::string& t) { banner.push_back(t); },
                           [](const std::string& e) { return e == "codex" ? "Codex" : e; }};
};

TEST_F(ModelRetargetsTest, PayloadsAndRefusals) {
  daemon.reply("agent_retarget", ScriptedReply::refusal("GRID_ENGINE_UNSUPPORTED"));
  await(retargets.retargetAgentToGridModel("machine-1", "a1", "qwen"));
  EXPECT_EQ(sent(), (json::object{{"agentId", "a1"}, {"gridModel", "qwen"}}));
  await(retargets.retargetAgentToApiModel("machine-1", "a1", "", "gpt"));
  EXPECT_EQ(sent(), (json::object{{"agentId", "a1"}, {"apiConnection", ""}, {"apiModel", "gpt"}}));
  daemon.reply("agent_retarget", ScriptedReply::refusal("LOCAL_ONLY"));
  await(retargets.clearAgentGrid("machine-1", "gone"));
  EXPECT_EQ(sent(), (json::object{{"agentId", "gone"}, {"clearGrid", true}}));
  daemon.reply("agent_retarget", ScriptedReply::refusal("GRID_MODEL_REQUIRED"));
  await(retargets.retargetAgentToGridModel("machine-1", "gone", "qwen", "home"));
  EXPECT_EQ(sent().at("gridName"), json::value("home"));
  EXPECT_EQ(banner, (std::vector<std::string>{"Codex can only run on its own login, not a Local model.",
                                              "Codex can only run on its own login, not an API model.",
                                              "Couldn't change this corvane's model.",
                                              "Agent needs a model named to run on a Local model."}));
  daemon.reply("agent_retarget", ScriptedReply::with(json::object{{"ok", true}}));
  await(retargets.clearAgentGrid("machine-1", "a1"));
  EXPECT_EQ(banner.size(), 4u);
}

}  // namespace
}  // namespace corvane
