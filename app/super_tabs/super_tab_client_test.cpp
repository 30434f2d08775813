#include "app/super_tabs/super_tab_client.h"

#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kClientParts = "/api/super-tabs/t1/parts";
const std::string kClientChanges = "/api/super-tabs/t1/changes";

class ClientTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  test_support::MemoryStore store;
  std::unique_ptr<SuperTabClient> client;

  ClientTest() {
    swarm.answer(kClientParts, partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}}));
    swarm.answer(kClientChanges, json::object{{"cursor", "c1"}});
    SuperTabClientHooks hooks;
    hooks.call = swarm.call();
    hooks.store = &store;
    hooks.localTimeZone = [] { return std::optional<std::string>(); };
    client = std::make_unique<SuperTabClient>(std::move(hooks), loop);
  }
  SuperTabClient::ControllerPtr opened(const std::string& tabId = "t1") {
    auto f = client->open(tabId);
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    if (!f.isComplete() || f.hasError()) return nullptr;
    return f.value();
  }
  std::string failureCode(const Future<SuperTabClient::ControllerPtr>& f) {
    if (!f.hasError()) return "";
    try {
      f.value();
    } catch (const SuperTabFailure& e) {
      return e.code();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "?";
  }
  size_t callsTo(const std::string& prefix) {
    size_t n = 0;
    for (const auto& p : swarm.paths()) n += p.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(ClientTest, OpensOneControllerPerSwarm) {
  client->bind("p1");
  auto a = client->open("t1");
  auto b = client->open("t1");
  loop.runUntilIdle();
  ASSERT_TRUE(a.isComplete() && b.isComplete());
  EXPECT_EQ(a.value(), b.value());
  EXPECT_EQ(client->peek("t1"), a.value());
  EXPECT_EQ(client->loadedControllers().size(), 1u);
  EXPECT_EQ(callsTo(kClientParts), 1u);
  EXPECT_TRUE(a.value()->snapshot());
}

TEST_F(ClientTest, OpeningFailures) {
  auto signedOut = client->open("t1");
  loop.runUntilIdle();
  EXPECT_EQ(failureCode(signedOut), "SIGNED_OUT");
  client->bind("p1");
  // A failed open leaves nothing behind.
  EXPECT_TRUE(opened());

  store.values["super_tab.p1.t2"] = "[1]";
  auto bad = client->open("t2");
  loop.runUntilIdle();
  EXPECT_EQ(failureCode(bad), "Invalid Swarm response.");
  store.values.erase("super_tab.p1.t2");
  auto again = client->open("t2");
  EXPECT_NE(again.state(), bad.state());
}

TEST_F(ClientTest, AReleaseDuringTheOpenClosesIt) {
  client->bind("p1");
  store.holdReads = true;
  auto opening = client->open("t1");
  client->release("t1");
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_EQ(failureCode(opening), "CLOSED");
  EXPECT_FALSE(client->peek("t1"));
  store.holdReads = false;
  EXPECT_TRUE(opened());
}

TEST_F(ClientTest, ReleaseDisposesThenFlushes) {
  client->bind("p1");
  auto controller = opened();
  controller->sender().setDraft("lead", "unsent words");
  client->release("t1");
  EXPECT_TRUE(controller->disposed());
  loop.runUntilIdle();
  ASSERT_FALSE(store.writes.empty());
  EXPECT_EQ(store.writes.back().first, "super_tab.p1.t1");
  EXPECT_NE(store.writes.back().second.find("unsent words"), std::string::npos);
  EXPECT_FALSE(client->peek("t1"));
  EXPECT_TRUE(client->loadedControllers().empty());
}

TEST_F(ClientTest, BindingAnotherAccountTearsEverythingDown) {
  client->bind("p1");
  auto controller = opened();
  client->bind("p1");
  EXPECT_FALSE(controller->disposed());

  store.holdReads = true;
  auto opening = client->open("t2");
  size_t writesBefore = store.writes.size();
  client->bind("p2");
  EXPECT_TRUE(controller->disposed());
  EXPECT_TRUE(controller->takenAway());
  store.releaseReads();
  loop.runUntilIdle();
  EXPECT_EQ(failureCode(opening), "ACCOUNT_CHANGED");
  EXPECT_GT(store.writes.size(), writesBefore);  // the old controller was flushed
  EXPECT_TRUE(client->loadedControllers().empty());

  // The old controller sends nothing any more.
  size_t calls = swarm.calls.size();
  auto late = controller->messages().loadMessages("lead");
  auto posted = controller->sender().command({{"type", "tab.rename"}, {"name", "A"}});
  loop.runUntilIdle();
  EXPECT_EQ(swarm.calls.size(), calls);
  EXPECT_FALSE(posted.value());
}

TEST_F(ClientTest, RequestsFollowTheAccount) {
  auto signedOut = client->request("GET", "/api/super-tabs/list", std::nullopt);
  loop.runUntilIdle();
  ASSERT_TRUE(signedOut.hasError());
  client->bind("p1");
  Completer<json::value> answer;
  swarm.on("/api/super-tabs/list", [&] { return answer.future(); });
  auto changed = client->request("GET", "/api/super-tabs/list", std::nullopt);
  client->bind("p2");
  answer.complete(json::object{{"tabs", json::array()}});
  loop.runUntilIdle();
  ASSERT_TRUE(changed.hasError());
  try {
    changed.value();
  } catch (const SuperTabFailure& f) {
    EXPECT_EQ(f.code(), "ACCOUNT_CHANGED");
    EXPECT_EQ(f.message(), "The account changed. Open this Swarm again.");
  }
}

TEST_F(ClientTest, PushesReachTheControllers) {
  struct Case {
    const char* name;
    const char* payload;
    bool reads;
  };
  const Case cases[] = {
      {"heartbeat", R"({})", true},
      {"main", R"({"tabId":"t1","parts":["main"],"lastChangedAt":99})", true},
      {"machine", R"({"tabId":"t1","parts":["machine"]})", true},
      {"other part", R"({"tabId":"t1","parts":["people"]})", false},
      {"other Swarm", R"({"tabId":"t9","parts":["main"]})", false},
      {"not a list", R"({"tabId":"t1","parts":"main"})", false},
  };
  client->bind("p1");
  auto controller = opened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loop.advance(4s);  // past the pace of the last read
    size_t before = callsTo(kClientChanges);
    client->swarmChanged(json::parse(c.payload).as_object());
    loop.advance(3s);  // a told read waits out the 3 s pace
    EXPECT_EQ(callsTo(kClientChanges) > before, c.reads);
  }
}

TEST_F(ClientTest, RegularHeartbeatsOfAHiddenPageOnlyExtendTheLease) {
  client->bind("p1");
  auto controller = opened();
  client->swarmChanged({});
  EXPECT_TRUE(client->pushing());
  client->setPageVisible(false);
  loop.advance(240s);
  loop.runUntilIdle();
  size_t before = callsTo(kClientChanges);
  client->swarmChanged({});
  loop.runUntilIdle();
  EXPECT_EQ(callsTo(kClientChanges), before);
  EXPECT_TRUE(client->pushing());
  // One 200 s later is not regular: the controllers are told.
  loop.advance(200s);
  before = callsTo(kClientChanges);
  client->swarmChanged({});
  loop.runUntilIdle();
  EXPECT_GT(callsTo(kClientChanges), before);
}

}  // namespace
}  // namespace corvane
