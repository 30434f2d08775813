#include "app/screens/status_entry_open.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using ui::EncodableList;
using ui::EncodableMap;
using ui::EncodableValue;

EncodableValue trayRow(const char* agent, std::optional<std::string> session, bool unavailable = false) {
  EncodableMap m{{"machineId", "m"}, {"agentId", agent}};
  m.emplace_back("sessionId", session ? EncodableValue(*session) : EncodableValue());
  m.emplace_back("unavailable", unavailable ? EncodableValue("Machine offline") : EncodableValue());
  return EncodableValue(std::move(m));
}

struct TrayOpen {
  bool current = true;
  EncodableList ready{trayRow("a", std::nullopt)};
  EncodableList working{trayRow("w", std::string("s1"))};
  std::optional<StatusDestination> place = StatusDestination{"t1", 4};
  bool formCloses = true;
  std::function<Future<bool>()> activation = [] { return Future<bool>::ready(true); };
  std::vector<std::string> log;

  StatusEntryOpenHost host() {
    StatusEntryOpenHost h;
    h.entries = [this](bool w) { return w ? working : ready; };
    h.current = [this](const EncodableMap&) { return current; };
    h.destination = [this](const std::string&, const std::string& agentId, const std::optional<std::string>& tab) {
      log.push_back("find " + agentId + (tab ? " in " + *tab : ""));
      return place;
    };
    h.closeForm = [this] { return formCloses; };
    h.closeSearch = [this] { log.push_back("closeSearch"); };
    h.activate = [this](StatusDestination d) {
      log.push_back("activate " + d.tabId + "/" + std::to_string(d.paneId));
      return activation();
    };
    h.mounted = [] { return true; };
    h.markRead = [this](const std::string&, const std::string& agentId, const std::optional<std::string>& token) {
      log.push_back("read " + agentId + " " + token.value_or("-"));
    };
    h.revealWindow = [this] {
      log.push_back("reveal");
      return readyVoid();
    };
    return h;
  }
  void open(boost::json::object entry) {
    FakeLoop loop;
    Future<void> f = openStatusCorvane(host(), std::move(entry));
    loop.runUntilIdle();
    ASSERT_TRUE(f.isComplete());
    f.value();
  }
};

const boost::json::object kReady{{"machineId", "m"}, {"agentId", "a"}, {"unread", true}, {"readToken", "r1"},
                                 {"tabId", "t1"}};
const boost::json::object kWorking{{"machineId", "m"}, {"agentId", "w"}, {"unread", false}, {"sessionId", "s1"}};

TEST(StatusEntryOpen, OnlyACurrentListedAvailableEntryOpensItsPane) {
  struct Case {
    const char* name;
    std::function<void(TrayOpen&, boost::json::object&)> change;
    std::vector<std::string> log;
  };
  const std::vector<std::string> opened{"find a in t1", "closeSearch", "activate t1/4", "read a r1", "reveal"};
  const Case cases[] = {
      {"ready entry", [](TrayOpen&, boost::json::object&) {}, opened},
      {"read token changed", [](TrayOpen& t, boost::json::object&) { t.current = false; }, {}},
      {"no longer listed", [](TrayOpen& t, boost::json::object&) { t.ready.clear(); }, {}},
      {"no machine id", [](TrayOpen&, boost::json::object& e) { e.erase("machineId"); }, {}},
      {"agent id not text", [](TrayOpen&, boost::json::object& e) { e["agentId"] = 7; }, {}},
      {"unavailable", [](TrayOpen& t, boost::json::object&) { t.ready = {trayRow("a", std::nullopt, true)}; }, {}},
      {"no pane shows it", [](TrayOpen& t, boost::json::object&) { t.place.reset(); }, {"find a in t1"}},
      {"form refuses to close", [](TrayOpen& t, boost::json::object&) { t.formCloses = false; }, {"find a in t1"}},
      {"activation fails",
       [](TrayOpen& t, boost::json::object&) { t.activation = [] { return Future<bool>::ready(false); }; },
       {"find a in t1", "closeSearch", "activate t1/4", "reveal"}},
      {"working entry of another session",
       [](TrayOpen&, boost::json::object& e) {
         e = kWorking;
         e["sessionId"] = "s2";
       },
       {}},
      {"working entry", [](TrayOpen&, boost::json::object& e) { e = kWorking; },
       {"find w", "closeSearch", "activate t1/4", "reveal"}},
  };
  for (const Case& c : cases) {
    TrayOpen t;
    boost::json::object entry = kReady;
    c.change(t, entry);
    t.open(entry);
    EXPECT_EQ(t.log, c.log) << c.name;
  }
}

TEST(StatusEntryOpen, AFailedActivationStillBringsTheWindowForward) {
  TrayOpen t;
  t.activation = [] { return Future<bool>::failed(std::runtime_error("resume failed")); };
  FakeLoop loop;
  Future<void> f = openStatusCorvane(t.host(), kReady);
  loop.runUntilIdle();
  EXPECT_EQ(t.log.back(), "reveal");
  EXPECT_THROW(f.value(), std::runtime_error);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

struct NoticeOpen {
  ui::EncodableList entries{ui::EncodableValue(ui::EncodableMap{{"swarmTabId", "s1"}, {"kind", "mention"}, {"id", "m9"}})};
  bool controllerOpen = true;
  std::optional<std::string> tab = std::string("t4");
  std::vector<std::string> log;
  void open(boost::json::object notice) {
    FakeLoop loop;
    SwarmNoticeOpenHost h;
    h.entries = [this] { return entries; };
    h.controllerOpen = [this](const std::string&) { return controllerOpen; };
    h.linkedTab = [this](const std::string&) { return tab; };
    h.openSwarm = [this](const std::string& s, const std::string& t) { log.push_back("open " + s + " in " + t); };
    h.openNotice = [this](const std::string&, const std::string& k, const std::string& id) {
      log.push_back("notice " + k + " " + id);
    };
    h.revealWindow = [this] {
      log.push_back("reveal");
      return readyVoid();
    };
    Future<void> f = openSwarmNotice(std::move(h), std::move(notice));
    loop.runUntilIdle();
    f.value();
  }
};

TEST(SwarmNoticeOpen, OpensOnlyAListedNoticeOfAnOpenLinkedSwarm) {
  const std::vector<std::string> opened{"open s1 in t4", "notice mention m9", "reveal"};
  struct Case {
    const char* name;
    boost::json::object notice;
    std::function<void(NoticeOpen&)> change;
    std::vector<std::string> log;
  };
  const boost::json::object mention{{"swarmTabId", "s1"}, {"kind", "mention"}, {"id", "m9"}};
  const Case cases[] = {
      {"listed", mention, [](NoticeOpen&) {}, opened},
      {"all of a listed Swarm", {{"swarmTabId", "s1"}, {"kind", "all"}, {"id", "x"}}, [](NoticeOpen&) {},
       {"open s1 in t4", "notice all x", "reveal"}},
      {"another id", {{"swarmTabId", "s1"}, {"kind", "mention"}, {"id", "m8"}}, [](NoticeOpen&) {}, {}},
      {"an id that is not a text", {{"swarmTabId", "s1"}, {"kind", "mention"}, {"id", 9}}, [](NoticeOpen&) {}, {}},
      {"controller closed", mention, [](NoticeOpen& n) { n.controllerOpen = false; }, {}},
      {"no linked tab", mention, [](NoticeOpen& n) { n.tab.reset(); }, {}},
  };
  for (const Case& c : cases) {
    NoticeOpen n;
    c.change(n);
    n.open(c.notice);
    EXPECT_EQ(n.log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace corvane
