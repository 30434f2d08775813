#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object wylJson(const std::string& id, bool unverified = false) {
  json::object e{{"id", id}, {"name", "Reviewer"}, {"engine", "claude"}, {"installed", true}};
  if (unverified) e["verified"] = false;
  return e;
}

int sent(const FakeMachineConn& conn, const std::string& type) {
  int n = 0;
  for (const SentRequest& r : conn.requests) n += r.type == type;
  return n;
}

// A machine "m1" named "Desk", connected.
struct WylMachine {
  WylMachine() {
    json::object m1 = listedMachine("m1");
    m1["name"] = "Desk";
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), m1});
    f.started();
    f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
    f.pool->replies["terminal_capabilities"] = json::object{};
    f.pool->connect("m1");
    f.loop.runUntilIdle();
  }
  FakeMachineConn& conn() { return *f.pool->conn("m1"); }
  MachineWyl& wyl() { return f.state("m1").wyl; }
  MachinesFixture f;
};

TEST(MachineWylHolder, RunsAndTheirFailures) {
  MachineWyl w;
  const MonoTime t0{};
  w.applyInstall({"a/b", "clone"}, t0);
  w.applyInstall({"a/b", "build", "compiling", std::nullopt, "line 1"}, t0 + 1s);
  ASSERT_EQ(w.installRuns.count("a/b"), 1u);
  EXPECT_EQ(w.installRuns.at("a/b").phase(), "build");
  EXPECT_EQ(w.installRuns.at("a/b").lines, (std::vector<std::string>{"line 1"}));
  w.failInstall("a/b", "broke", "BUILD", t0 + 2s);
  EXPECT_TRUE(w.installRuns.at("a/b").failed());
  // A run already failed keeps its error when none is given.
  w.failInstall("a/b", "still broken", std::nullopt, t0 + 3s);
  EXPECT_EQ(w.installRuns.at("a/b").error, std::optional<std::string>("BUILD"));
  EXPECT_EQ(w.installRuns.at("a/b").detail, std::optional<std::string>("still broken"));
  EXPECT_EQ(w.installProgress.at("a/b").error, std::optional<std::string>("BUILD"));
  // A report after the end starts a new run.
  w.applyInstall({"a/b", "clone"}, t0 + 4s);
  EXPECT_EQ(w.installRuns.at("a/b").phases.size(), 1u);

  WylEntry first;
  first.id = "a/b";
  first.name = "First";
  WylEntry other;
  other.id = "c/d";
  WylEntry again = first;
  again.name = "Again";
  w.replace({first, other, again});
  ASSERT_EQ(w.entries().size(), 2u);
  EXPECT_EQ(w.entries()[0].name, "Again");
  EXPECT_TRUE(w.loaded);
}

TEST(MachineWyl, ListReadsAreJoinedAndReadOnceUnlessForced) {
  WylMachine m;
  auto a = m.f.machines->probeWyl("m1");
  auto b = m.f.machines->probeWyl("m1");
  EXPECT_EQ(a.state(), b.state());
  EXPECT_EQ(sent(m.conn(), "wyl_list"), 1);
  ASSERT_TRUE(m.conn().answer("wyl_list", {{"wyl", json::array{wylJson("a/b"), json::object{{"bad", 1}}}}}));
  m.f.loop.runUntilIdle();
  EXPECT_TRUE(a.isComplete());
  ASSERT_EQ(m.wyl().entries().size(), 1u);
  m.f.machines->probeWyl("m1").ignore();
  EXPECT_EQ(sent(m.conn(), "wyl_list"), 1);

  // A list that is not a list keeps the entries.
  m.f.machines->probeWyl("m1", true, true).ignore();
  EXPECT_EQ(m.conn().requests.back().payload, (json::object{{"userAction", true}}));
  ASSERT_TRUE(m.conn().answer("wyl_list", {{"wyl", json::object{}}}));
  m.f.loop.runUntilIdle();
  EXPECT_EQ(m.wyl().error, std::optional<std::string>("wyl_list: no list"));
  EXPECT_EQ(m.wyl().entries().size(), 1u);
  EXPECT_FALSE(m.wyl().probe.has_value());

  m.f.machines->probeWyl("m1", true).ignore();
  for (auto& [type, c] : m.conn().held) {
    if (!c.isCompleted()) c.fail(WsRequestFailure("wyl_list_result", "NOPE", "The store is closed", {}));
  }
  m.f.loop.runUntilIdle();
  EXPECT_EQ(m.wyl().error, std::optional<std::string>("The store is closed"));
}

TEST(MachineWyl, AForcedReadWhileOneRunsReadsAgainAfterIt) {
  WylMachine m;
  auto first = m.f.machines->probeWyl("m1");
  auto forced = m.f.machines->probeWyl("m1", true);
  auto again = m.f.machines->probeWyl("m1", true);
  EXPECT_NE(forced.state(), first.state());
  EXPECT_EQ(again.state(), forced.state());
  EXPECT_EQ(m.f.machines->probeWyl("m1").state(), forced.state());
  EXPECT_EQ(sent(m.conn(), "wyl_list"), 1);
  ASSERT_TRUE(m.conn().answer("wyl_list", {{"wyl", json::array{}}}));
  m.f.loop.runUntilIdle();
  EXPECT_TRUE(first.isComplete());
  EXPECT_FALSE(forced.isComplete());
  EXPECT_EQ(sent(m.conn(), "wyl_list"), 2);
  ASSERT_TRUE(m.conn().answer("wyl_list", {{"wyl", json::array{wylJson("a/b")}}}));
  m.f.loop.runUntilIdle();
  EXPECT_TRUE(forced.isComplete());
  EXPECT_EQ(m.wyl().entries().size(), 1u);
  EXPECT_FALSE(m.wyl().queuedProbe.has_value());
  EXPECT_FALSE(m.wyl().probe.has_value());
}

TEST(MachineWyl, InstallAndUpdateOutcomes) {
  enum class Answer { ok, notOk, refused, olderCli, timeout, lost };
  struct Case {
    const char* name;
    bool update;
    Answer answer;
    std::optional<std::string> text;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"installed", false, Answer::ok, std::nullopt, std::nullopt},
      {"not ok", false, Answer::notOk, "Install failed on Desk", "DISK"},
      {"refused", true, Answer::refused, "Update failed on Desk (BUSY)", "BUSY"},
      {"an older tool", false, Answer::olderCli, "Update the corvane CLI on Desk to install corvanes",
       "UNSUPPORTED_ON_REMOTE"},
      {"timed out", false, Answer::timeout, "Desk is still installing. Try again in a few minutes.", "TIMEOUT"},
      {"lost", true, Answer::lost,
       "Lost the connection to Desk while updating — it may still be finishing there. Try again in a moment.",
       "CONNECTION"},
  };
  for (const Case& c : cases) {
    WylMachine m;
    auto installing = c.update ? m.f.machines->updateWyl("m1", "a/b") : m.f.machines->installWyl("m1", "a/b");
    EXPECT_EQ(m.wyl().installRuns.at("a/b").phase(), "clone") << c.name;
    const char* type = c.update ? "wyl_update" : "wyl_install";
    ASSERT_EQ(m.conn().requests.back().type, type) << c.name;
    EXPECT_EQ(m.conn().requests.back().timeout, 5400s) << c.name;
    switch (c.answer) {
      case Answer::ok:
        m.conn().answer(type, {{"ok", true}});
        break;
      case Answer::notOk:
        m.conn().answer(type, {{"ok", false}, {"error", "DISK"}});
        break;
      case Answer::refused:
      case Answer::olderCli:
        for (auto& [t, h] : m.conn().held) {
          if (!h.isCompleted()) {
            h.fail(WsRequestFailure("x", c.answer == Answer::refused ? "BUSY" : "UNSUPPORTED_ON_REMOTE", std::nullopt, {}));
          }
        }
        break;
      case Answer::timeout:
        m.f.loop.advance(5400s);
        break;
      case Answer::lost:
        for (auto& [t, h] : m.conn().held) {
          if (!h.isCompleted()) h.fail(std::runtime_error("socket closed"));
        }
        break;
    }
    m.f.loop.runUntilIdle();
    m.conn().answer("wyl_list", {{"wyl", json::array{}}});  // the list read after a success
    m.f.loop.runUntilIdle();
    ASSERT_TRUE(installing.isComplete()) << c.name;
    EXPECT_EQ(installing.value(), c.text) << c.name;
    const WylInstallRun& run = m.wyl().installRuns.at("a/b");
    EXPECT_EQ(run.failed(), c.text.has_value()) << c.name;
    EXPECT_EQ(run.error, c.error) << c.name;
    if (!c.text) {
      EXPECT_TRUE(run.done()) << c.name;
      EXPECT_EQ(sent(m.conn(), "wyl_list"), 1) << c.name;  // read again
    }
    EXPECT_EQ(m.f.machines->wylReprobe().count("m1") > 0, c.answer == Answer::lost) << c.name;
  }
}

TEST(MachineWyl, AnUnverifiedEntryNeedsTrustAndALostInstallIsReadAgainOnReconnect) {
  WylMachine m;
  m.f.machines->probeWyl("m1").ignore();
  m.conn().answer("wyl_list", {{"wyl", json::array{wylJson("a/b", true)}}});
  m.f.loop.runUntilIdle();
  ASSERT_NE(m.wyl().find("a/b"), nullptr);
  ASSERT_TRUE(m.wyl().find("a/b")->unverified);
  auto refused = m.f.machines->installWyl("m1", "a/b");
  ASSERT_TRUE(refused.isComplete());
  EXPECT_EQ(refused.value(), std::optional<std::string>("Reviewer is not reviewed by Corvane. Open it in the Store to "
                                                        "check its source before you install it."));
  EXPECT_EQ(sent(m.conn(), "wyl_install"), 0);
  auto trusted = m.f.machines->installWyl("m1", "a/b", true);
  EXPECT_EQ(sent(m.conn(), "wyl_install"), 1);
  for (auto& [t, h] : m.conn().held) {
    if (!h.isCompleted()) h.fail(std::runtime_error("socket closed"));
  }
  m.f.loop.runUntilIdle();
  m.f.pool->status("m1", ConnectionStatus::reconnecting);
  m.f.pool->connect("m1");
  m.f.loop.runUntilIdle();
  EXPECT_EQ(sent(m.conn(), "wyl_list"), 2);
  EXPECT_TRUE(m.f.machines->wylReprobe().empty());

  auto missing = m.f.machines->installWyl("m-unknown", "a/b");
  ASSERT_TRUE(missing.isComplete());
  EXPECT_EQ(missing.value(), std::optional<std::string>("Machine not found"));
}

TEST(MachineWyl, RemovalOutcomes) {
  enum class Answer { ok, detail, olderCli, timeout };
  struct Case {
    Answer answer;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {Answer::ok, std::nullopt},
      {Answer::detail, "In use"},
      {Answer::olderCli, "Update the corvane CLI on Desk to remove corvanes"},
      {Answer::timeout, "Desk did not answer. Try again."},
  };
  for (const Case& c : cases) {
    WylMachine m;
    auto removing = m.f.machines->removeWyl("m1", "a/b");
    ASSERT_EQ(m.conn().requests.back().type, "wyl_remove");
    EXPECT_EQ(m.conn().requests.back().payload, (json::object{{"id", "a/b"}}));
    switch (c.answer) {
      case Answer::ok:
        m.conn().answer("wyl_remove", {{"ok", true}});
        break;
      case Answer::detail:
        m.conn().answer("wyl_remove", {{"ok", false}, {"detail", "In use"}});
        break;
      case Answer::olderCli:
        for (auto& [t, h] : m.conn().held) {
          if (!h.isCompleted()) h.fail(WsRequestFailure("x", "UNSUPPORTED", std::nullopt, {}));
        }
        break;
      case Answer::timeout:
        m.f.loop.advance(30s);
        break;
    }
    m.f.loop.runUntilIdle();
    m.conn().answer("wyl_list", {{"wyl", json::array{}}});
    m.f.loop.runUntilIdle();
    ASSERT_TRUE(removing.isComplete());
    EXPECT_EQ(removing.value(), c.text);
    EXPECT_EQ(sent(m.conn(), "wyl_list"), c.text ? 0 : 1);
  }
}

TEST(MachineWyl, InstallProgressFromTheDaemon) {
  WylMachine m;
  m.f.machines->applyWylInstallStatus("m1", {{"id", "a/b"}, {"phase", "build"}});
  m.f.machines->applyWylInstallStatus("m1", {{"phase", "build"}});  // no id
  m.f.machines->applyWylInstallStatus("m-unknown", {{"id", "a/b"}, {"phase", "build"}});
  ASSERT_EQ(m.wyl().installRuns.size(), 1u);
  EXPECT_EQ(m.wyl().installRuns.at("a/b").phase(), "build");
}

TEST(MachineWyl, TheMachineMonitorOpensWhereItIsInstalled) {
  enum class Listed { missing, notInstalled, installed };
  struct Case {
    const char* name;
    Listed listed;
    bool shown;
    std::optional<std::string> open;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"not listed: the store", Listed::missing, true, std::nullopt, {"store ombrix/machine-monitor"}},
      {"not installed: the store", Listed::notInstalled, true, std::nullopt, {"store ombrix/machine-monitor"}},
      {"installed: started", Listed::installed, true, std::nullopt, {"agent ombrix/machine-monitor m-local"}},
      {"installed, with an action", Listed::installed, true, "restart", {"product m-local restart"}},
      {"the view went away", Listed::installed, false, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    MachinesFixture f;
    std::vector<std::string> opened;
    f.hooks.openStore = [&](const std::string& entry) { opened.push_back("store " + entry); };
    f.hooks.openStoreAgent = [&](const std::string& entry, const std::string& machine) {
      opened.push_back("agent " + entry + " " + machine);
      return readyVoid();
    };
    f.hooks.openProduct = [&](const std::string& machine, const std::string&, const std::string& action) {
      opened.push_back("product " + machine + " " + action);
    };
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
    f.started();
    json::array entries;
    if (c.listed != Listed::missing) {
      json::object monitor = wylJson("ombrix/machine-monitor");
      monitor["installed"] = c.listed == Listed::installed;
      entries.push_back(monitor);
    }
    f.pool->replies["wyl_list"] = json::object{{"wyl", entries}};
    f.pool->connect("m-local");
    f.loop.runUntilIdle();
    auto managing = f.machines->manageMachines([&] { return c.shown; }, c.open);
    f.loop.runUntilIdle();
    EXPECT_TRUE(managing.isComplete()) << c.name;
    EXPECT_EQ(opened, c.opened) << c.name;
  }
  MachinesFixture f;
  f.withDaemon = false;
  f.service->list({});
  AppNotifier& app = f.started();
  f.machines->manageMachines({}).ignore();
  EXPECT_EQ(app.banner(), kConnectBeforeMonitor);
  EXPECT_FALSE(app.bannerIsError());
}

}  // namespace
}  // namespace corvane
