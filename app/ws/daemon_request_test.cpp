#include "app/ws/daemon_request.h"

#include "app/core/json_rules.h"
#include "app/ws/ws_test_support.h"

namespace corvane {
namespace {

using fake::FakeDaemon;
using fake::ScriptedReply;
using namespace corvane::testing;

// A request written as the features write theirs: the ids of the listed
// agents.
struct AgentIds {
  static constexpr std::string_view kType = "agents_list";
  static constexpr Duration kTimeout = 3s;
  using Reply = std::vector<std::string>;
  bool verbose = false;
  json::object payload() const { return {{"verbose", verbose}}; }
  static Reply readReply(const json::object& reply) {
    const json::array* list = json_rules::field(reply, "agents").if_array();
    if (!list) throw std::runtime_error("agents is not a list");
    Reply ids;
    for (const json::value& entry : *list) {
      auto id = json_rules::nonEmptyString(entry);
      if (!id) throw std::runtime_error("an agent id is not a text");
      ids.push_back(*id);
    }
    return ids;
  }
};

// Without payload(): the payload is empty.
struct Status {
  static constexpr std::string_view kType = "status";
  static constexpr Duration kTimeout = 20s;
  using Reply = std::string;
  static Reply readReply(const json::object& reply) {
    return json_rules::anyString(json_rules::field(reply, "state")).value_or("");
  }
};

class DaemonRequestTest : public ConnFixture {
 protected:
  FakeDaemon daemon;
};

TEST_F(DaemonRequestTest, TheReaderMakesTheReplyTyped) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::optional<std::vector<std::string>> ids;  // none: fails
    std::string failure;
    bool malformed;  // DaemonReplyError, else the connection's own failure
  };
  const Case cases[] = {
      {"a list of ids", ScriptedReply::with({{"agents", json::array{"a1", "a2"}}}), std::vector<std::string>{"a1", "a2"},
       "", false},
      {"no list", ScriptedReply::with({{"agents", "a1"}}), std::nullopt,
       "WS reply to agents_list is malformed: agents is not a list", true},
      {"an id that is not a text", ScriptedReply::with({{"agents", json::array{"a1", 5}}}), std::nullopt,
       "WS reply to agents_list is malformed: an agent id is not a text", true},
      {"a refusal is passed on as it is", ScriptedReply::refusal("BUSY"), std::nullopt, "agents_list_result: BUSY",
       false},
  };
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.reply("agents_list", c.reply);
    auto listing = sendRequest(*conn, AgentIds{.verbose = true});
    ASSERT_TRUE(waitFor([&] { return listing.isComplete(); }));
    if (c.ids) {
      EXPECT_EQ(listing.value(), *c.ids);
      continue;
    }
    EXPECT_EQ(failureText(listing), c.failure);
    bool malformed = false;
    try {
      listing.value();
    } catch (const DaemonReplyError& e) {
      malformed = true;
      EXPECT_EQ(e.type(), "agents_list");
    } catch (const WsRequestFailure&) {
    }
    EXPECT_EQ(malformed, c.malformed);
  }
  for (const auto& sent : daemon.receivedOfType("agents_list")) EXPECT_EQ(payloadOf(sent).at("verbose"), true);

  daemon.reply("status", ScriptedReply::with({{"state", "ok"}}));
  auto status = sendRequest(*conn, Status{});
  ASSERT_TRUE(waitFor([&] { return status.isComplete(); }));
  EXPECT_EQ(status.value(), "ok");
  ASSERT_EQ(daemon.receivedOfType("status").size(), 1u);
  EXPECT_EQ(payloadOf(daemon.receivedOfType("status")[0]).size(), 1u);  // the request id alone
}

TEST_F(DaemonRequestTest, TheRequestsTimeOutIsCarriedThrough) {
  daemon.reply("agents_list", ScriptedReply::silence());
  start(params(daemon.wsUrl()));
  ASSERT_TRUE(waitReady());
  auto listing = sendRequest(*conn, AgentIds{});
  ASSERT_TRUE(waitFor([&] { return daemon.receivedOfType("agents_list").size() == 1; }));
  loop.advance(2s);
  EXPECT_FALSE(listing.isComplete());
  loop.advance(1s);
  ASSERT_TRUE(listing.isComplete());
  EXPECT_EQ(failureText(listing), "WS request timed out: agents_list");
}

}  // namespace
}  // namespace corvane
