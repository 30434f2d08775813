#include "app/screens/swarm_menu_bus.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

boost::json::object parsed(const char* text) { return boost::json::parse(text).as_object(); }

TEST(SwarmMenuState, ReadsAnUpdateFieldByField) {
  struct Case {
    const char* name;
    const char* payload;
    std::function<void(const SwarmMenuState&)> check;
  } cases[] = {
      {"bools by key, missing ones none", R"({"enabled": true, "canFind": "yes"})",
       [](const SwarmMenuState& s) {
         EXPECT_EQ(s.enabled, true);
         EXPECT_EQ(s.canFind, std::nullopt);
         EXPECT_EQ(s.canReopen, std::nullopt);
       }},
      {"leader action only make or remove", R"({"leaderAction": "promote"})",
       [](const SwarmMenuState& s) { EXPECT_EQ(s.leaderAction, std::nullopt); }},
      {"leader action remove", R"({"leaderAction": "remove"})",
       [](const SwarmMenuState& s) { EXPECT_EQ(s.leaderAction, "remove"); }},
      {"pane actions drop non-bools", R"({"paneActions": {"restartAgent": true, "shareAgent": 1, "toggleViewer": false}})",
       [](const SwarmMenuState& s) {
         EXPECT_EQ(s.paneActions, (std::map<std::string, bool>{{"restartAgent", true}, {"toggleViewer", false}}));
       }},
      {"share actions keep only true", R"({"tabShareActions": {"invite": true, "leave": false}})",
       [](const SwarmMenuState& s) { EXPECT_EQ(s.tabShareActions, (std::map<std::string, bool>{{"invite", true}})); }},
      {"history skips non-maps", R"({"history": [{"id": "a", "title": "One", "current": true}, 3, {"canReopen": true}]})",
       [](const SwarmMenuState& s) {
         ASSERT_EQ(s.history.size(), 2u);
         EXPECT_EQ(s.history[0].id, "a");
         EXPECT_TRUE(s.history[0].current);
         EXPECT_EQ(s.history[1].title, "");
         EXPECT_TRUE(s.history[1].canReopen);
       }},
  };
  for (const Case& c : cases) {
    SwarmMenuState state;
    state.applyUpdate(parsed(R"({"enabled": true, "canReopen": true, "leaderAction": "make",
                                 "paneActions": {"x": true}, "history": [{"id": "old"}]})"));
    state.applyUpdate(parsed(c.payload));
    SCOPED_TRACE(c.name);
    c.check(state);
  }
}

TEST(SwarmMenuState, FirstKeyHintWinsWorkspaceFirst) {
  SwarmMenuState state;
  state.applyKeymap(parsed(R"({"contexts": {
      "pane": [{"command": "pane.zoom", "hint": "Alt+Z"}, {"command": "pane.find", "hint": "Ctrl+F"}],
      "workspace": [{"command": "pane.zoom", "menuAction": "toggleZoom", "hint": "Ctrl+Shift+Z"},
                    {"command": "swarm.new", "hint": ""}, 7]}})"));
  EXPECT_EQ(state.hints, (std::map<std::string, std::string>{
                             {"pane.zoom", "Ctrl+Shift+Z"}, {"toggleZoom", "Ctrl+Shift+Z"}, {"pane.find", "Ctrl+F"}}));
}

TEST(SwarmMenuBus, ReceiveReachesTheHandlerOnlyWhileSet) {
  FakeLoop loop;
  SwarmMenuBus bus;
  Future<boost::json::value> none = bus.receive({"newTab", {}});
  ASSERT_TRUE(none.isComplete());
  EXPECT_TRUE(none.value().is_null());

  std::vector<std::string> seen;
  bus.setHandler([&](const MenuCall& c) {
    seen.push_back(c.method);
    return Future<boost::json::value>::ready(boost::json::value(true));
  });
  EXPECT_EQ(bus.receive({"newTab", {}}).value(), boost::json::value(true));
  bus.setHandler(nullptr);
  EXPECT_TRUE(bus.receive({"closePane", {}}).value().is_null());
  EXPECT_EQ(seen, std::vector<std::string>{"newTab"});
}

TEST(SwarmMenuBus, SendAppliesOnlyItsTwoMessages) {
  FakeLoop loop;
  SwarmMenuBus bus;
  int notified = 0;
  bus.state().addListener([&] { ++notified; });
  bus.send("somethingElse", parsed(R"({"enabled": true})"));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(bus.state().enabled, false);
  bus.send("update", parsed(R"({"enabled": true, "canFind": true})"));
  EXPECT_EQ(notified, 1);
  bus.send("update", parsed(R"({"tabs": [], "enabled": false})"));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(bus.state().enabled, false);
  EXPECT_EQ(bus.state().canFind, std::nullopt);
}

}  // namespace
}  // namespace corvane
