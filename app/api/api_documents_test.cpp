#include <gtest/gtest.h>

#include "app/api/api_documents.h"
#include "app/api/api_test_support.h"
#include "app/core/state_error.h"

namespace corvane {
namespace {

namespace json = boost::json;
using testing::jsonReply;
using testing::ScriptedTransport;

struct ScriptedDocumentsApi {
  FakeLoop loop;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  ApiClient api{nullptr, AppConfig{}, nullptr, transport, loop.clock()};
  ApiDocuments documents{api};
  template <class T>
  const Future<T>& run(const Future<T>& f) {
    loop.runUntilIdle();
    return f;
  }
  const HttpRequest& last() const { return transport->seen.back(); }
};

TEST(ApiDocuments, DeskAndZooAreEmptyFor401And404Only) {
  struct Case {
    int status;
    const char* body;
    bool tabsEmpty;  // agent messages: 404 only
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {401, R"({"success":false})", false, std::nullopt},
      {404, R"({"success":false})", true, std::nullopt},
      {500, R"({"success":false,"error":{"message":"Desk store down"}})", false, "Desk store down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedDocumentsApi f;
    f.transport->replies = {jsonReply(c.status, c.body)};
    for (auto desk : {f.documents.desk(), f.documents.zoo(), f.documents.deskOps(json::array{}), f.documents.zooOps(json::array{})}) {
      f.run(desk);
      if (c.failure) {
        EXPECT_EQ(describeApiError(desk.error()), *c.failure);
      } else {
        EXPECT_FALSE(desk.value());
      }
    }
    auto tabs = f.run(f.documents.readAgentMessageTabs());
    EXPECT_EQ(!tabs.error() && !tabs.value(), c.tabsEmpty);
  }
}

TEST(ApiDocuments, AgentMessageTabBodies) {
  struct Case {
    const char* name;
    bool clearLeader;
    std::optional<AgentMessageLeader> leader;
    const char* body;
  };
  const Case cases[] = {
      {"leader wins over clearing", true, AgentMessageLeader{"m1", "a1"}, R"({"leader":{"machineId":"m1","agentId":"a1"}})"},
      {"clearing sends null", true, std::nullopt, R"({"leader":null})"},
      {"neither", false, std::nullopt, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDocumentsApi f;
    f.transport->replies = {jsonReply(200, R"({"success":true,"data":{"ok":1}})")};
    EXPECT_EQ(f.run(f.documents.setAgentMessageTab("tab 1/x", c.clearLeader, c.leader)).value().at("ok"), 1);
    EXPECT_EQ(f.last().url, "http://127.0.0.1:18473/api/agent-messages/tabs/tab%201%2Fx");
    EXPECT_EQ(f.last().method, "PATCH");
    EXPECT_EQ(f.last().body, c.body);
  }
}

TEST(ApiDocuments, StoreReviewBodies) {
  struct Case {
    StoreReviewOptions review;
    const char* body;
  };
  const Case cases[] = {
      {{.body = std::nullopt, .rating = 4, .title = std::nullopt}, R"({"rating":4})"},
      {{.body = "  great  ", .rating = 5, .title = "   "}, R"({"rating":5,"body":"great"})"},
      {{.body = "", .rating = 1, .title = " Meh "}, R"({"rating":1,"title":"Meh"})"},
  };
  for (const auto& c : cases) {
    ScriptedDocumentsApi f;
    f.run(f.documents.putStoreReview("env/1", c.review)).value();
    EXPECT_EQ(f.last().body, c.body);
    EXPECT_EQ(f.last().url, "http://127.0.0.1:18473/api/store/corvanes/env%2F1/review");
    EXPECT_EQ(f.last().method, "PUT");
  }
}

TEST(ApiDocuments, SettingsAndFeedback) {
  ScriptedDocumentsApi f;
  f.transport->replies = {jsonReply(200, R"({"success":true,"data":{"enabled":true}})")};
  f.run(f.documents.productUsageSettings()).value();
  EXPECT_EQ(f.last().method, "GET");
  EXPECT_EQ(f.last().receiveTimeout, Duration(5s));
  EXPECT_FALSE(f.last().header(kAdapterLocalHeader));
  f.run(f.documents.productUsageSettings(false)).value();
  EXPECT_EQ(f.last().method, "POST");
  EXPECT_EQ(f.last().body, R"({"enabled":false})");
  EXPECT_EQ(f.last().header(kAdapterLocalHeader), "1");

  f.transport->replies = {jsonReply(200, R"({"success":true,"data":[1]})")};
  EXPECT_THROW(f.run(f.documents.experimentalSettings()).value(), ApiTypeError);

  struct Case {
    const char* body;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"success":true,"data":{"accepted":true}})", true},
      {R"({"success":true,"data":{}})", false},
      {R"({"success":true,"data":{"accepted":"yes"}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    f.transport->replies = {jsonReply(200, c.body)};
    auto sent = f.run(f.documents.productUsageFeedback("worked", "outcome"));
    EXPECT_EQ(f.last().body, R"({"answer":"worked","id":"outcome"})");
    if (c.accepted) {
      sent.value();
    } else {
      EXPECT_EQ(describeApiError(sent.error()), "Feedback was not accepted");
    }
  }
}

}  // namespace
}  // namespace corvane
