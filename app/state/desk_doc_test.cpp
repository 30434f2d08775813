#include "app/state/desk_doc.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::parse;
using boost::json::serialize;

DeskTab deskTab(std::string id, std::vector<std::string> agents, std::string name = "T", bool custom = true) {
  DeskTab t{std::move(id), std::move(name), custom, {}, std::nullopt};
  for (auto& a : agents) t.panes.push_back({"m", std::move(a)});
  return t;
}

std::vector<std::string> agentsOf(const DeskTab& t) {
  std::vector<std::string> out;
  for (const DeskPaneRef& p : t.panes) out.push_back(p.agentId);
  return out;
}

std::vector<std::string> idsOf(const std::vector<DeskTab>& tabs) {
  std::vector<std::string> out;
  for (const DeskTab& t : tabs) out.push_back(t.id);
  return out;
}

TEST(DeskDocTest, Ids) {
  std::string id = newDeskId();
  EXPECT_TRUE(isDeskId(id)) << id;
  EXPECT_NE(id, newDeskId());
  EXPECT_EQ(newDeskId([](std::span<unsigned char> out) {
              for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 17);
            }),
            "00112233445566778899aabbccddeeff");
  struct Case {
    std::string id;
    bool desk;
    bool shared;
  };
  const Case cases[] = {{"swarm-3", false, false},
                        {std::string(32, 'A'), false, false},
                        {std::string(32, 'a'), true, false},
                        {std::string(24, '0'), false, true},
                        {std::string(33, 'a'), false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isDeskId(c.id), c.desk) << c.id;
    EXPECT_EQ(isSharedTabId(c.id), c.shared) << c.id;
  }
}

TEST(DeskDocTest, ReadsDocumentsTabsAndLayouts) {
  EXPECT_FALSE(DeskDoc::fromJson(parse(R"({"revision":"3","tabs":[]})")));
  auto noTabs = DeskDoc::fromJson(parse(R"({"revision":3})"));
  ASSERT_TRUE(noTabs);
  EXPECT_TRUE(noTabs->tabs.empty());
  auto doc = DeskDoc::fromJson(parse(
      R"({"revision":7,"tabs":[{"id":"a","name":"A","nameIsCustom":"yes","panes":[{"machineId":"m","agentId":"1"},)"
      R"({"machineId":"m","agentId":"1"},{"machineId":"","agentId":"2"}],"layout":{"presets":{"3":"cols3","4":5},)"
      R"("sizes":{"2:manual":[[0,0,0.5,1],[0.5,0,1,1]],"3:manual":[[0,0,1]],"4:manual":[]}}},)"
      R"({"id":"a","name":"dup","panes":[]},{"id":"b","panes":[]},{"id":"c","name":"C","panes":{},"layout":[]}]})"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->revision, 7);
  ASSERT_EQ(idsOf(doc->tabs), (std::vector<std::string>{"a", "c"}));
  const DeskTab& a = doc->tabs[0];
  EXPECT_FALSE(a.nameIsCustom);
  EXPECT_EQ(agentsOf(a), (std::vector<std::string>{"1"}));
  ASSERT_TRUE(a.layout);
  EXPECT_EQ(a.layout->presets, (std::vector<std::pair<std::string, std::string>>{{"3", "cols3"}}));
  ASSERT_EQ(a.layout->sizes.size(), 1u);  // a bad tile drops its entry, an empty one goes
  EXPECT_EQ(a.layout->sizes[0].first, "2:manual");
  EXPECT_EQ(a.layout->sizes[0].second[1], (DeskTile{0.5, 0, 1, 1}));
  EXPECT_FALSE(doc->tabs[1].layout);
}

TEST(DeskDocTest, FingerprintIsCanonical) {
  DeskLayout layout{{{"3", "cols3"}}, {{"3:manual", {{0, 0, 0.5, 1}}}}};
  EXPECT_EQ(layout.fingerprint(), "{presets:{3:cols3},sizes:{3:manual:[[0.0,0.0,0.5,1.0]]}}");
  EXPECT_EQ(layoutFingerprint(std::nullopt), "");
  EXPECT_EQ(layoutFingerprint(DeskLayout{}), "");
  // Keys sort by UTF-16 code units: U+1F600 (a surrogate pair) before U+FF5E.
  EXPECT_EQ(canonicalJson(parse("{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBD\x9E\":true,\"b\":\"x\"}")),
            "{b:x,\xF0\x9F\x98\x80:1,\xEF\xBD\x9E:true}");
  EXPECT_EQ(DeskLayout{}.toJson(), object{});
}

TEST(DeskDocTest, TheDiffOfAListWithItselfIsEmpty) {
  std::vector<DeskTab> tabs{deskTab("a", {"1", "2"}), deskTab("b", {})};
  EXPECT_TRUE(deskDiff(tabs, tabs).empty());
  std::vector<DeskTab> renamedAutomatically = tabs;
  renamedAutomatically[1].nameIsCustom = false;
  renamedAutomatically[1].name = "widgets";
  std::vector<DeskTab> automatic = tabs;
  automatic[1].nameIsCustom = false;
  EXPECT_TRUE(deskDiff(automatic, renamedAutomatically).empty());
}

TEST(DeskDocTest, DiffOperations) {
  struct Case {
    const char* what;
    std::vector<DeskTab> from;
    std::vector<DeskTab> to;
    const char* ops;
  };
  DeskTab laidOut = deskTab("a", {});
  laidOut.layout = DeskLayout{{{"2", "columns"}}, {}};
  DeskTab emptyLayout = deskTab("n", {"1"}, "N", false);
  emptyLayout.layout = DeskLayout{};
  const Case cases[] = {
      {"one tab moves to the front",
       {deskTab("a", {}), deskTab("b", {}), deskTab("c", {})},
       {deskTab("c", {}), deskTab("a", {}), deskTab("b", {})},
       R"([{"op":"tab.move","id":"c","index":0},{"op":"tab.move","id":"a","index":1},{"op":"tab.move","id":"b","index":2}])"},
      {"a cleared layout", {laidOut}, {deskTab("a", {})}, R"([{"op":"tab.layout","id":"a","layout":{}}])"},
      {"a new tab with an empty layout",
       {},
       {emptyLayout},
       R"([{"op":"tab.create","id":"n","name":"N","index":0},{"op":"pane.add","tabId":"n","machineId":"m","agentId":"1","index":0}])"},
      {"a close and a custom rename",
       {deskTab("a", {}, "Old", false), deskTab("b", {})},
       {deskTab("a", {}, "Old", true)},
       R"([{"op":"tab.close","id":"b"},{"op":"tab.rename","id":"a","name":"Old","nameIsCustom":true}])"},
      {"panes gained and moved",
       {deskTab("a", {"s", "u", "t", "q"})},
       {deskTab("a", {"u", "p", "t", "q", "s", "r"})},
       R"([{"op":"pane.add","tabId":"a","machineId":"m","agentId":"p","index":1},)"
       R"({"op":"pane.add","tabId":"a","machineId":"m","agentId":"r","index":5},)"
       R"({"op":"pane.move","tabId":"a","machineId":"m","agentId":"u","index":0},)"
       R"({"op":"pane.move","tabId":"a","machineId":"m","agentId":"t","index":2},)"
       R"({"op":"pane.move","tabId":"a","machineId":"m","agentId":"q","index":3},)"
       R"({"op":"pane.move","tabId":"a","machineId":"m","agentId":"s","index":4}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize(deskDiff(c.from, c.to)), c.ops) << c.what;
  }
  auto applied = applyDeskOps({deskTab("a", {"s", "u", "t", "q"})},
                              deskDiff({deskTab("a", {"s", "u", "t", "q"})}, {deskTab("a", {"u", "p", "t", "q", "s", "r"})}));
  EXPECT_EQ(agentsOf(applied[0]), (std::vector<std::string>{"u", "t", "q", "p", "s", "r"}));
}

TEST(DeskDocTest, ApplyingTheDiffReproducesListsThatOnlyGainLoseOrReorder) {
  DeskTab named = deskTab("b", {"3"}, "Named");
  named.layout = DeskLayout{{{"1", "x"}}, {}};
  struct Case {
    const char* what;
    std::vector<DeskTab> from;
    std::vector<DeskTab> to;
  };
  const Case cases[] = {
      {"gains and losses",
       {deskTab("a", {"1", "2"}), deskTab("c", {})},
       {deskTab("a", {"2", "4"}), named, deskTab("d", {"5"})}},
      {"reorders only",
       {deskTab("a", {"1", "2", "3"}), deskTab("b", {}), deskTab("c", {})},
       {deskTab("c", {}), deskTab("a", {"3", "1", "2"}), deskTab("b", {})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto applied = applyDeskOps(c.from, deskDiff(c.from, c.to));
    ASSERT_EQ(idsOf(applied), idsOf(c.to));
    for (std::size_t i = 0; i < applied.size(); ++i) {
      EXPECT_EQ(agentsOf(applied[i]), agentsOf(c.to[i]));
      EXPECT_EQ(layoutFingerprint(applied[i].layout), layoutFingerprint(c.to[i].layout));
      if (c.to[i].nameIsCustom) {
        EXPECT_EQ(applied[i].name, c.to[i].name);
      }
    }
  }
}

TEST(DeskDocTest, ApplyClampsIndicesAndSkipsWhatIsThere) {
  std::vector<DeskTab> tabs{deskTab("a", {"1", "2", "3"}), deskTab("b", {}), deskTab("c", {})};
  struct Case {
    const char* ops;
    std::vector<std::string> ids;
    std::vector<std::string> agentsOfA;
  };
  const Case cases[] = {
      {R"([{"op":"tab.create","id":"n","name":"N","index":99}])", {"a", "b", "c", "n"}, {"1", "2", "3"}},
      {R"([{"op":"tab.create","id":"n","name":"N","index":-4}])", {"n", "a", "b", "c"}, {"1", "2", "3"}},
      {R"([{"op":"tab.create","id":"n","name":"N"}])", {"a", "b", "c", "n"}, {"1", "2", "3"}},
      {R"([{"op":"tab.create","id":"b","name":"again","index":0}])", {"a", "b", "c"}, {"1", "2", "3"}},
      {R"([{"op":"seed","tabs":[{"id":"a","name":"x","panes":[]},{"id":"z","name":"Z","panes":[]}]}])",
       {"a", "b", "c", "z"},
       {"1", "2", "3"}},
      {R"([{"op":"pane.add","tabId":"a","machineId":"m","agentId":"3","index":0}])", {"a", "b", "c"}, {"1", "2", "3"}},
      {R"([{"op":"pane.move","tabId":"a","machineId":"m","agentId":"3","index":0}])", {"a", "b", "c"}, {"3", "1", "2"}},
      {R"([{"op":"pane.move","tabId":"a","machineId":"m","agentId":"9","index":0}])", {"a", "b", "c"}, {"1", "2", "3"}},
      {R"([{"op":"pane.remove","tabId":"a","machineId":"m","agentId":"2"},{"op":"tab.close","id":"c"},)"
       R"({"op":"tab.move","id":"a","index":5},{"op":"bogus"}])",
       {"b", "a"},
       {"1", "3"}},
      {R"([{"op":"pane.add","tabId":"a","machineId":"","agentId":"7"},{"op":"pane.add","tabId":"zz","machineId":"m","agentId":"7"}])",
       {"a", "b", "c"},
       {"1", "2", "3"}},
  };
  for (const Case& c : cases) {
    auto applied = applyDeskOps(tabs, parse(c.ops).as_array());
    EXPECT_EQ(idsOf(applied), c.ids) << c.ops;
    for (const DeskTab& t : applied) {
      if (t.id == "a") {
        EXPECT_EQ(agentsOf(t), c.agentsOfA) << c.ops;
      }
    }
  }
  EXPECT_EQ(agentsOf(tabs[0]), (std::vector<std::string>{"1", "2", "3"}));  // the input is untouched
  auto renamed = applyDeskOps(tabs, parse(R"([{"op":"tab.rename","id":"b","name":"R","nameIsCustom":false},)"
                                          R"({"op":"tab.layout","id":"b","layout":{"presets":{"2":"rows"}}}])")
                                        .as_array());
  EXPECT_EQ(renamed[1].name, "R");
  EXPECT_TRUE(renamed[1].nameIsCustom);  // stays as it was
  EXPECT_EQ(renamed[1].layout->fingerprint(), "{presets:{2:rows}}");
}

TEST(DeskDocTest, TabsWriteTheirOptionalKeysOnlyWhenSet) {
  DeskTab t = deskTab("a", {"1"}, "A", false);
  EXPECT_EQ(serialize(t.toJson()), R"({"id":"a","name":"A","panes":[{"machineId":"m","agentId":"1"}]})");
  t.nameIsCustom = true;
  t.layout = DeskLayout{{{"2", "rows"}}, {}};
  EXPECT_EQ(serialize(t.toJson()),
            R"({"id":"a","name":"A","nameIsCustom":true,"panes":[{"machineId":"m","agentId":"1"}],"layout":{"presets":{"2":"rows"}}})");
  auto back = DeskTab::fromJson(t.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
}

}  // namespace
}  // namespace corvane
