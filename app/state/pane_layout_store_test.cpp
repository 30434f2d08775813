#include "app/state/pane_layout_store.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using state_test::MemoryStore;

// A document whose writes wait until the test lets them through.
class HeldWritesStore final : public LocalKeyValueStore {
 public:
  Future<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    return Future<std::optional<std::string>>::ready(it == values.end() ? std::nullopt
                                                                        : std::optional<std::string>(it->second));
  }
  Future<void> write(std::string key, std::string value) override {
    written.push_back(value);
    held.emplace_back(std::move(key), std::move(value), Completer<void>());
    return std::get<2>(held.back()).future();
  }
  Future<void> deleteKey(std::string key) override {
    values.erase(key);
    return readyVoid();
  }
  void releaseOne(bool fail = false) {
    auto [key, value, done] = std::move(held.front());
    held.erase(held.begin());
    if (fail) {
      done.completeError(std::make_exception_ptr(std::runtime_error("disk full")));
      return;
    }
    values[key] = value;
    done.complete();
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> written;
  std::vector<std::tuple<std::string, std::string, Completer<void>>> held;
};

struct StoreFixture {
  FakeLoop loop;
  MemoryStore document;
  PaneLayoutStore store{document};

  template <class T>
  T run(Future<T> f) {
    loop.runUntilIdle();
    return f.value();
  }
};

TEST(PaneLayoutStoreTest, TheDocumentIsReadOnlyInItsOwnVersion) {
  struct Case {
    std::optional<std::string> text;
    bool read;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"not json", false},
      {"[1]", false},
      {R"({"version":2,"swarms":[]})", false},
      {R"({"version":1,"swarms":{}})", false},
      {R"({"version":1})", false},
      {R"({"version":1,"swarms":[]})", true},
  };
  for (const Case& c : cases) {
    StoreFixture f;
    if (c.text) f.document.values[kSwarmLayoutKey] = *c.text;
    EXPECT_EQ(f.run(f.store.loadSwarms()).has_value(), c.read) << c.text.value_or("(none)");
  }
}

TEST(PaneLayoutStoreTest, OwnerDecidesWhetherADocumentIsRestored) {
  auto owned = boost::json::parse(R"({"owner":"u1"})").as_object();
  auto unowned = boost::json::parse(R"({})").as_object();
  EXPECT_TRUE(PaneLayoutStore::restorableFor(owned, std::string("u1")));
  EXPECT_FALSE(PaneLayoutStore::restorableFor(owned, std::string("u2")));
  EXPECT_TRUE(PaneLayoutStore::restorableFor(owned, std::nullopt));
  EXPECT_TRUE(PaneLayoutStore::restorableFor(unowned, std::string("u2")));
}

TEST(PaneLayoutStoreTest, MonitoredPairsFromTheDocumentOrTheHistory) {
  const std::string id256(256, 'm');
  const std::string id257(257, 'm');
  StoreFixture f;
  boost::json::object doc;
  doc["monitorCorvanes"] = boost::json::array{boost::json::array{id257, "a"}, boost::json::array{id256, "a"},
                                              boost::json::array{"m", "a", "x"}, boost::json::array{"m", 1},
                                              boost::json::array{"m2", "a2"}};
  auto pairs = f.run(f.store.loadMonitorCorvanes(doc));
  EXPECT_EQ(pairs, (std::vector<CorvaneRef>{{id256, "a"}, {"m2", "a2"}}));

  using namespace std::string_literals;
  boost::json::array recent{"agent:m1\0a1"s, "agent:m\0a\0b"s, "agent:" + std::string(512, 'x') + "\0"s + "a"s,
                            "agent:" + std::string(513, 'x') + "\0"s + "a"s, "pane:m\0a"s, 7};
  f.document.values[kRecentItemsKey] = boost::json::serialize(recent);
  auto fromHistory = f.run(f.store.loadMonitorCorvanes(std::nullopt));
  ASSERT_EQ(fromHistory.size(), 2u);
  EXPECT_EQ(fromHistory[0], (CorvaneRef{"m1", "a1"}));
  EXPECT_EQ(fromHistory[1].first.size(), 512u);  // 520 characters in all; 521 is skipped
}

TEST(PaneLayoutStoreTest, SavesCoalesceWhileAWriteIsInFlight) {
  FakeLoop loop;
  HeldWritesStore document;
  PaneLayoutStore store(document);
  std::vector<SwarmPtr> one{std::make_shared<Swarm>("swarm-1")};
  std::vector<SwarmPtr> two{std::make_shared<Swarm>("swarm-2")};
  std::vector<SwarmPtr> three{std::make_shared<Swarm>("swarm-3")};
  auto first = store.saveSwarms(one, "swarm-1", {}, std::nullopt);
  loop.runUntilIdle();
  ASSERT_EQ(document.written.size(), 1u);
  auto second = store.saveSwarms(two, "swarm-2", {}, std::nullopt);
  auto third = store.saveSwarms(three, "swarm-3", {}, std::string("u1"));
  document.releaseOne(/*fail=*/true);  // a failed write is swallowed
  loop.runUntilIdle();
  ASSERT_EQ(document.written.size(), 2u);
  EXPECT_NE(document.written[1].find("swarm-3"), std::string::npos);
  EXPECT_FALSE(first.isComplete());
  EXPECT_FALSE(store.flushSwarms().isComplete());
  document.releaseOne();
  loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
  EXPECT_TRUE(second.isComplete());
  EXPECT_TRUE(third.isComplete());
  EXPECT_TRUE(store.flushSwarms().isComplete());
  EXPECT_EQ(document.written.size(), 2u);
  EXPECT_EQ(document.values[kSwarmLayoutKey],
            R"({"version":1,"owner":"u1","activeId":"swarm-3","swarms":[{"id":"swarm-3","name":"New Tab",)"
            R"("focus":-1,"previousFocus":-1,"zoom":-1,"presets":{},"panes":[]}],"monitorCorvanes":[]})");
}

TEST(PaneLayoutStoreTest, TabObjectsKeepTheirKeyOrder) {
  auto tab = std::make_shared<Swarm>("t1", kOrchestratorTabKind, true, "Build", true);
  tab->titleMachineId = "m1";
  tab->titleAgentId = "a1";
  tab->superTabId = "s";
  tab->orchestratorId = "o";
  tab->orchestratorMachineId = "m1";
  auto terminal = std::make_shared<TerminalPane>(1, "m1", "a1");
  terminal->composerVisible = true;
  auto viewer = std::make_shared<TerminalPane>(2, "m1", std::nullopt, PaneKind::web);
  tab->panes = {viewer, terminal};
  tab->focusedPaneId = 2;   // a viewer: not saved, so -1
  tab->zoomedPaneId = 1;
  tab->pinnedSlots[1] = 3;
  tab->presets[2] = PanePreset::columns;
  tab->savePaneSizes("2:manual", PaneArrangement::make({{0, 0, 0.5, 1}, {0.5, 0, 1, 1}}));
  EXPECT_EQ(boost::json::serialize(tab->toJson()),
            R"({"id":"t1","name":"Build","nameIsCustom":true,"newTabPage":true,"titleMachineId":"m1",)"
            R"("titleAgentId":"a1","kind":"orchestrator","superTabId":"s","orchestratorId":"o",)"
            R"("orchestratorMachineId":"m1","focus":-1,"previousFocus":-1,"zoom":0,"presets":{"2":"columns"},)"
            R"("paneSizes":{"2:manual":[[0E0,0E0,5E-1,1E0],[5E-1,0E0,1E0,1E0]]},)"
            R"("panes":[{"machineId":"m1","agentId":"a1","composerVisible":true,"pinnedSlot":3}]})");
  Swarm companions("c", kCompanionsTabKind, false, kCompanionsTabName);
  companions.panes = {terminal};
  EXPECT_TRUE(companions.toJson()["panes"].as_array().empty());
}

TEST(PaneLayoutStoreTest, ReadsTabObjects) {
  struct Case {
    const char* what;
    const char* json;
    bool viewerDevice;
    std::optional<std::string> kind;  // none: refused
    std::string name;
    bool custom;
  };
  const Case cases[] = {
      {"plain", R"({"id":"a","name":"Build","panes":[]})", false, "corvane", "Build", true},
      {"no pane list", R"({"id":"a","name":"Build"})", false, std::nullopt, "", false},
      {"empty id", R"({"id":"","panes":[]})", false, std::nullopt, "", false},
      {"store by name without kind", R"({"id":"a","name":"Corvane Store","panes":[]})", false, "store",
       "Corvane Store", false},
      {"store name with a pane", R"({"id":"a","name":"Corvane Store","panes":[{"machineId":"m","agentId":"x"}]})",
       false, "corvane", "Corvane Store", true},
      {"hosted Swarm named like the store", R"({"id":"a","name":"Corvane Store","kind":"superTab","panes":[]})",
       false, "superTab", "Corvane Store", true},
      {"devices on a viewer device", R"({"id":"a","kind":"devices","panes":[]})", true, std::nullopt, "", false},
      {"devices", R"({"id":"a","kind":"devices","name":"Devices","panes":[]})", false, "devices", "Devices", false},
      {"unknown kind", R"({"id":"a","kind":"weird","panes":[]})", false, "corvane", "New Tab", false},
      {"blank name", R"({"id":"a","name":"   ","panes":[]})", false, "corvane", "New Tab", false},
      {"placeholder name", R"({"id":"a","name":"Untitled Tab","panes":[]})", false, "corvane", "New Tab", false},
      {"custom placeholder", R"({"id":"a","name":"Untitled Tab","nameIsCustom":true,"panes":[]})", false,
       "corvane", "Untitled Tab", true},
      {"title agent makes it automatic", R"({"id":"a","name":"widgets","titleAgentId":"x","panes":[]})", false,
       "corvane", "widgets", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto saved = readSavedTab(boost::json::parse(c.json), c.viewerDevice);
    ASSERT_EQ(saved.has_value(), c.kind.has_value());
    if (!saved) continue;
    EXPECT_EQ(saved->tab->kind, *c.kind);
    EXPECT_EQ(saved->tab->name, c.name);
    EXPECT_EQ(saved->tab->nameIsCustom, c.custom);
  }
}

TEST(PaneLayoutStoreTest, TabNamesAreCutToWholeCharacters) {
  // 79 units and then a character of two units: the pair would straddle 80.
  std::string name = std::string(79, 'n') + "\xF0\x9F\x98\x80" + "tail";
  boost::json::object o{{"id", "a"}, {"name", name}, {"panes", boost::json::array{}}};
  auto saved = readSavedTab(o, false);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->tab->name, std::string(79, 'n'));
}

TEST(PaneLayoutStoreTest, ReadsTabFieldsLeniently) {
  const std::string hex24(24, 'a');
  const std::string hex32(32, 'b');
  boost::json::object o{{"id", "a"},
                        {"name", "Team"},
                        {"kind", "superTab"},
                        {"superTabId", std::string(24, 'A')},
                        {"orchestratorId", hex32},
                        {"orchestratorMachineId", "m9"},
                        {"titleMachineId", 5},
                        {"presets", boost::json::object{{"2", "columns"}, {"3", "quad"}, {"65", "cols3"},
                                                         {"4", "threeColumns"}, {"x", "rows"}}},
                        {"focus", 1},
                        {"zoom", -1},
                        {"previousFocus", 1.5}};
  boost::json::array panes;
  panes.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "a1"}, {"composerVisible", true},
                                      {"pinnedSlot", 2}});
  panes.push_back(boost::json::object{{"machineId", "m"}, {"agentId", ""}});
  panes.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "a2"}, {"composerVisible", "yes"},
                                      {"pinnedSlot", -1}});
  for (int i = 0; i < 70; ++i) panes.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "x"}});
  o["panes"] = panes;
  auto saved = readSavedTab(o, false);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->tab->superTabId, std::nullopt);
  EXPECT_EQ(saved->tab->orchestratorId, hex32);
  EXPECT_EQ(saved->tab->orchestratorMachineId, "m9");
  EXPECT_EQ(saved->tab->titleMachineId, std::nullopt);
  EXPECT_EQ(saved->tab->presets, (std::map<int, PanePreset>{{2, PanePreset::columns}, {4, PanePreset::cols3}}));
  ASSERT_EQ(saved->entries.size(), 63u);  // the first 64 items, one invalid
  EXPECT_EQ(saved->entries[0], (PaneLayoutEntry{"m", "a1", true, 2}));
  EXPECT_EQ(saved->entries[1], (PaneLayoutEntry{"m", "a2", false, std::nullopt}));
  EXPECT_EQ(saved->focus, 1);
  EXPECT_EQ(saved->zoom, std::nullopt);
  EXPECT_EQ(saved->previousFocus, std::nullopt);
}

TEST(PaneLayoutStoreTest, OlderFormatIsReadOnce) {
  StoreFixture f;
  boost::json::array entries;
  entries.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "a0"}});
  entries.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "a0"}});  // duplicate, not counted
  for (int i = 1; i < 12; ++i) entries.push_back(boost::json::object{{"machineId", "m"}, {"agentId", "a" + std::to_string(i)}});
  f.document.values[kLegacyPaneLayoutKey] = boost::json::serialize(entries);
  f.document.values[kLegacyPanePresetsKey] = R"({"3":"threeColumns","12":"cols3","2":"quad","4":"fourColumns"})";
  auto loaded = f.run(f.store.load());
  ASSERT_EQ(loaded.size(), 9u);
  EXPECT_EQ(loaded[1].agentId, "a1");
  EXPECT_EQ(loaded[8].agentId, "a8");
  EXPECT_EQ(f.run(f.store.loadPresets()), (std::map<int, PanePreset>{{3, PanePreset::cols3}, {4, PanePreset::cols4}}));
  f.document.values[kLegacyPaneLayoutKey] = "{}";
  EXPECT_TRUE(f.run(f.store.load()).empty());
}

TEST(PaneLayoutStoreTest, RekeysAMachine) {
  StoreFixture f;
  f.document.values[kSwarmLayoutKey] =
      R"({"version":1,"owner":"u1","activeId":"t","swarms":[{"id":"t","focus":2,"panes":[)"
      R"({"machineId":"A","agentId":"1"},{"machineId":"B","agentId":"2"},{"machineId":"C","agentId":"3"},7]}]})";
  EXPECT_TRUE(f.run(f.store.rekeyMachine(true, "A", "B")));
  EXPECT_EQ(f.document.values[kSwarmLayoutKey],
            R"({"version":1,"owner":"u1","activeId":"t","swarms":[{"id":"t","focus":2,"panes":[)"
            R"({"machineId":"B","agentId":"1"},{"machineId":"B","agentId":"2"}]}]})");
  f.document.values[kSwarmLayoutKey] =
      R"({"version":1,"swarms":[{"id":"t","panes":[{"machineId":"A","agentId":"1"},{"machineId":"C","agentId":"3"}]}]})";
  const std::string before = f.document.values[kSwarmLayoutKey];
  EXPECT_TRUE(f.run(f.store.rekeyMachine(false, "A", "A")));
  EXPECT_EQ(f.document.values[kSwarmLayoutKey], before);
  f.document.values.erase(kSwarmLayoutKey);
  EXPECT_TRUE(f.run(f.store.rekeyMachine(true, "A", "B")));
}

TEST(PaneLayoutStoreTest, MachineProfileAndLocalIdRoundTrip) {
  StoreFixture f;
  EXPECT_EQ(f.run(f.store.loadMachineProfile()), std::nullopt);
  f.run(f.store.saveMachineProfile(std::string("M")));
  EXPECT_EQ(f.run(f.store.loadMachineProfile()), "M");
  f.run(f.store.saveMachineProfile(std::nullopt));
  EXPECT_EQ(f.document.values[kMachineProfileKey], "");
  EXPECT_EQ(f.run(f.store.loadMachineProfile()), std::nullopt);
  f.run(f.store.saveLocalMachineId("L"));
  EXPECT_EQ(f.run(f.store.loadLocalMachineId()), "L");
}

TEST(PaneLayoutStoreTest, MachineProfiles) {
  auto tabWith = [](std::string id, std::vector<std::string> machines) {
    auto tab = std::make_shared<Swarm>(std::move(id));
    int paneId = 1;
    for (auto& m : machines) tab->panes.push_back(std::make_shared<TerminalPane>(paneId++, m, "a"));
    return tab;
  };
  auto mixed = tabWith("mixed", {"M", "N"});
  auto onM = tabWith("onM", {"M"});
  auto titled = tabWith("titled", {});
  titled->titleMachineId = "M";
  auto titledN = tabWith("titledN", {});
  titledN->titleMachineId = "N";
  auto store = std::make_shared<Swarm>("store", kStoreTabKind, false, kStoreTabName);
  auto bare = tabWith("bare", {});
  const std::optional<std::string> m = "M";
  struct Case {
    SwarmPtr tab;
    bool matches;
  };
  const Case cases[] = {{mixed, false}, {onM, true}, {titled, true}, {titledN, false}, {store, true}, {bare, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(swarmMatchesMachineProfile(*c.tab, m), c.matches) << c.tab->id;
    EXPECT_TRUE(swarmMatchesMachineProfile(*c.tab, std::nullopt)) << c.tab->id;
  }
  std::vector<SwarmPtr> all{mixed, onM, titledN, store};
  EXPECT_EQ(swarmsForMachineProfile(all, m), (std::vector<SwarmPtr>{onM, store}));
  std::vector<SwarmPtr> utilityOnly{mixed, store, titledN};
  EXPECT_EQ(swarmsForMachineProfile(utilityOnly, m), utilityOnly);
  EXPECT_EQ(profileNeighborId(all, m, 2), "store");
  EXPECT_EQ(profileNeighborId(all, m, 1), "onM");
  EXPECT_EQ(profileNeighborId({mixed, onM, titledN}, m, 2), "onM");
  EXPECT_EQ(profileNeighborId({mixed}, m, 0), std::nullopt);
}

}  // namespace
}  // namespace corvane
