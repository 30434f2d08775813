#include <gtest/gtest.h>

#include "app/core/memory_store_test_support.h"
#include "app/super_tabs/super_tab_client.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

const std::string kSavedParts = "/api/super-tabs/t1/parts";
const std::string kSavedChanges = "/api/super-tabs/t1/changes";
const std::string kLeadPage = "/api/super-tabs/t1/conversations/lead/messages";

json::object leadPage(int64_t last) {
  json::array list;
  for (int64_t s = 1; s <= last; ++s) {
    list.push_back(json::object{{"id", "m" + std::to_string(s)},
                                {"conversationId", "lead"},
                                {"text", "hi"},
                                {"sequence", s},
                                {"author", {{"kind", "person"}, {"id", "p2"}}},
                                {"source", {{"kind", "composer"}}}});
  }
  return {{"messages", list}, {"next", nullptr}};
}

class ClientViewsTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  test_support::MemoryStore store;
  test_support::MemoryStore viewFiles;
  SuperTabSavedViews views{viewFiles};
  std::unique_ptr<SuperTabClient> client;

  ClientViewsTest() {
    swarm.answer(kSavedParts, partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}}));
    swarm.answer(kSavedChanges, json::object{{"cursor", "c1"}});
    swarm.answer(kLeadPage, leadPage(2));
    SuperTabClientHooks hooks;
    hooks.call = swarm.call();
    hooks.store = &store;
    hooks.views = &views;
    hooks.discoveryEvery = Duration::zero();
    hooks.localTimeZone = [] { return std::optional<std::string>(); };
    client = std::make_unique<SuperTabClient>(std::move(hooks), loop);
  }
  ~ClientViewsTest() override {
    client.reset();
    loop.runUntilIdle();
  }
  SuperTabClient::ControllerPtr opened() {
    auto f = client->open("t1");
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete() && !f.hasError());
    return f.isComplete() && !f.hasError() ? f.value() : nullptr;
  }
  bool stored() { return viewFiles.values.count(SuperTabSavedViews::viewKey("p1", "t1")) > 0; }
};

TEST_F(ClientViewsTest, ViewsAreSavedAtMostEvery15sAndDrawnAtTheNextOpen) {
  client->setReading(SuperTabReading::workspace());
  client->bind("p1");
  auto controller = opened();
  ASSERT_TRUE(controller);
  // The first change of a Swarm never saved is written at once.
  EXPECT_TRUE(stored());
  EXPECT_EQ(client->savedViewsChanged(), 1);
  swarm.replies.erase(kLeadPage);
  swarm.answer(kLeadPage, leadPage(3));
  controller->messages().showLatest("lead", true).ignore();
  loop.runUntilIdle();
  loop.advance(14s);
  EXPECT_EQ(client->savedViewsChanged(), 1);
  loop.advance(1s);
  EXPECT_EQ(client->savedViewsChanged(), 2);

  client->release("t1");
  loop.runUntilIdle();
  Completer<json::value> changes;
  swarm.replies.erase(kSavedChanges);
  swarm.on(kSavedChanges, [&] { return changes.future(); });
  auto again = opened();
  ASSERT_TRUE(again);
  // Drawn before the first read answers.
  EXPECT_TRUE(again->snapshot());
  EXPECT_TRUE(again->showingSavedView());
  ASSERT_TRUE(again->messages().loaded("lead"));
  EXPECT_EQ(again->messages().loaded("lead")->size(), 3u);
  changes.complete(json::object{{"cursor", "c2"}});
  loop.runUntilIdle();
  EXPECT_FALSE(again->showingSavedView());

  // Signing out leaves no view of the account, nor whose views they were.
  client->bind(std::nullopt);
  loop.runUntilIdle();
  EXPECT_FALSE(stored());
  EXPECT_EQ(viewFiles.values.count("super_tab.saved_by"), 0u);
}

TEST_F(ClientViewsTest, ForgetsWebOnlyKeepsNothingOfTheAccountThatLeft) {
  SuperTabReading webOnly;
  webOnly.savesViews = true;
  client->setReading(webOnly);
  client->bind("p1");
  auto controller = opened();
  ASSERT_TRUE(controller);
  store.values.erase("super_tab.p1.t1");
  client->bind("p2");
  loop.runUntilIdle();
  // The old controller's last write is dropped; its account is recorded.
  EXPECT_EQ(store.values.count("super_tab.p1.t1"), 0u);
  EXPECT_EQ(store.values[kSwarmSignedOutKey], R"(["p1"])");
  // Back on p1: p2 left, and the bound account is never in the list.
  client->bind("p1");
  loop.runUntilIdle();
  EXPECT_EQ(store.values[kSwarmSignedOutKey], R"(["p2"])");
}

TEST_F(ClientViewsTest, ReleasedSwarmsKeepTheUnsentFilesOfTheLastEight) {
  client->bind("p1");
  auto file = std::make_shared<const SuperTabFile>(SuperTabFile{"notes.txt", "abc"});
  for (int i = 1; i <= 9; ++i) {
    std::string id = "t" + std::to_string(i);
    swarm.answer("/api/super-tabs/" + id + "/parts", partsDocument(id, {"lead"}, "c0", 10, {{"p1", "owner"}}));
    auto opening = client->open(id);
    loop.runUntilIdle();
    ASSERT_TRUE(opening.isComplete() && !opening.hasError()) << id;
    ASSERT_FALSE(opening.value()->uploads().attachments("lead").add(file));
    opening.value()->uploads().attachments("lead", "root").add(file).reset();
    client->release(id);
    loop.runUntilIdle();
  }
  auto hasFiles = [&](const std::string& id) {
    auto opening = client->open(id);
    loop.runUntilIdle();
    bool held = opening.value()->uploads().hasFiles("lead") && opening.value()->uploads().hasFiles("lead", "root");
    client->release(id);
    loop.runUntilIdle();
    return held;
  };
  EXPECT_FALSE(hasFiles("t1"));
  EXPECT_TRUE(hasFiles("t2"));
  EXPECT_TRUE(hasFiles("t9"));
}

}  // namespace
}  // namespace corvane
