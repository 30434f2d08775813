#include "app/api/api_experimental_settings_transport.h"

#include <gtest/gtest.h>

#include "app/api/api_test_support.h"

namespace corvane {
namespace {

using testing::jsonReply;
using testing::ScriptedTransport;

TEST(ApiExperimentalSettingsTransport, ReadsAndWritesTheAccountsSwitchesByWireKey) {
  FakeLoop loop;
  auto transport = std::make_shared<ScriptedTransport>();
  ApiClient api{nullptr, AppConfig{}, nullptr, transport, loop.clock()};
  ApiExperimentalSettingsTransport settings(api);
  const char* reply = R"({"success":true,"data":{"accountId":"acc","revision":3,"features":{"share_button":true}}})";
  transport->replies = {jsonReply(200, reply), jsonReply(200, reply)};

  auto read = settings.read();
  loop.runUntilIdle();
  EXPECT_EQ(read.value().at("revision"), 3);
  EXPECT_EQ(transport->seen.back().method, "GET");
  EXPECT_EQ(transport->seen.back().url, "http://127.0.0.1:18473/api/experimental-settings");

  auto written = settings.write("acc", ExperimentalFeature::agentMessagesHideSummary, false);
  loop.runUntilIdle();
  EXPECT_EQ(written.value().at("accountId"), "acc");
  EXPECT_EQ(transport->seen.back().method, "PATCH");
  EXPECT_EQ(transport->seen.back().body,
            R"({"accountId":"acc","feature":"agent_messages_hide_summary","enabled":false})");
}

}  // namespace
}  // namespace corvane
