#include <gtest/gtest.h>

#include "app/auth/cli_link.h"
#include "app/auth/fake_corvane_home.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object passwordsLocal() { return listedMachine("m-local", "online", "0123456789abcdef"); }

// A link client whose answers the test gives.
class ScriptedLink final : public PeerLinkClient {
 public:
  Future<CliLinkConnectResult> connect(std::string machineId, std::string, std::optional<std::string>,
                                       std::function<void(const std::string&)> onStage) override {
    connects.push_back(machineId);
    stage = std::move(onStage);
    connected = Completer<CliLinkConnectResult>();
    return connected.future();
  }
  Future<RemotePasswordStatus> remotePasswordStatus() override {
    ++statusReads;
    status = Completer<RemotePasswordStatus>();
    return status.future();
  }
  Future<RemotePasswordSetResult> setRemotePassword(std::string) override {
    set = Completer<RemotePasswordSetResult>();
    return set.future();
  }
  Future<std::optional<std::string>> clearRemotePassword() override {
    cleared = Completer<std::optional<std::string>>();
    return cleared.future();
  }
  std::vector<std::string> connects;
  std::function<void(const std::string&)> stage;
  Completer<CliLinkConnectResult> connected;
  Completer<RemotePasswordStatus> status;
  Completer<RemotePasswordSetResult> set;
  Completer<std::optional<std::string>> cleared;
  int statusReads = 0;
};

TEST(MachinePasswords, LinkingHandsThePasswordToTheToolOnItsInputOnly) {
  FakeCorvaneHome tool;
  CorvaneCliRunner runner = tool.runner();
  MachinesFixture f;
  LogCapture logs;
  f.peerLink = std::make_shared<CliLink>(runner);
  json::object studio = listedMachine("m1");
  studio["name"] = "Studio";
  f.service->list({passwordsLocal(), studio});
  f.started();
  f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  ASSERT_TRUE(f.state("m1").needsLink);
  const int dials = f.pool->dialCount("m1");
  auto linking = f.machines->connectWithPassword("m1", "s3cret pass");
  EXPECT_EQ(f.machines->machineLinkStage("m1"), std::optional<std::string>("connecting"));
  ASSERT_TRUE(f.loop.runUntil([&] { return linking.isComplete(); }));
  f.loop.runUntilIdle();
  EXPECT_EQ(linking.value(), std::nullopt);
  EXPECT_EQ(tool.argvs(),
            (std::vector<std::vector<std::string>>{{"link", "connect", "m1", "--stdin", "--json", "--name=Studio"}}));
  EXPECT_EQ(tool.stdinText(), "s3cret pass\n");
  for (const std::string& line : logs.log->lines) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_FALSE(f.state("m1").needsLink);
  EXPECT_FALSE(f.machines->linkRetryPending("m1"));
  EXPECT_EQ(f.pool->dialCount("m1"), dials + 1);
  EXPECT_EQ(f.machines->pendingMachineLink("m1"), std::nullopt);
}

TEST(MachinePasswords, LinksAreJoinedRefusedOrDroppedAfterASignOut) {
  MachinesFixture f;
  auto link = std::make_shared<ScriptedLink>();
  f.peerLink = link;
  f.service->list({passwordsLocal(), listedMachine("m1")});
  AppNotifier& app = f.started();
  auto empty = f.machines->connectWithPassword("m1", "");
  ASSERT_TRUE(empty.isComplete());
  EXPECT_EQ(empty.value(), std::optional<std::string>("Enter the remote password first"));
  EXPECT_TRUE(link->connects.empty());

  f.state("m1").needsLink = true;
  auto first = f.machines->connectWithPassword("m1", "pw");
  auto second = f.machines->connectWithPassword("m1", "other");
  f.loop.runUntilIdle();
  EXPECT_EQ(link->connects.size(), 1u);
  link->stage("waiting for the machine");
  EXPECT_EQ(f.machines->machineLinkStage("m1"), std::optional<std::string>("waiting for the machine"));
  app.logout().ignore();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->pendingMachineLink("m1"), std::nullopt);
  link->connected.complete(CliLinkConnectResult{std::nullopt, "m1"});
  f.loop.runUntilIdle();
  ASSERT_TRUE(first.isComplete() && second.isComplete());
  EXPECT_EQ(first.value(), std::optional<std::string>("This connection request is no longer active."));
  EXPECT_EQ(second.value(), first.value());
}

TEST(MachinePasswords, OneRemotePasswordChangeAtATimeAndReadsWaitForIt) {
  MachinesFixture f;
  auto link = std::make_shared<ScriptedLink>();
  f.peerLink = link;
  f.service->list({passwordsLocal()});
  f.started();
  auto clearing = f.machines->clearRemotePassword();
  f.loop.runUntilIdle();
  EXPECT_TRUE(f.machines->clearingRemotePassword());
  auto setting = f.machines->setRemotePassword("new one");
  f.loop.runUntilIdle();
  ASSERT_TRUE(setting.isComplete());
  EXPECT_EQ(setting.value().error, std::optional<std::string>("A password change is already in progress."));
  auto reading = f.machines->remotePasswordStatus();
  EXPECT_EQ(link->statusReads, 0);  // waits for the clear instead
  link->cleared.complete(std::nullopt);
  f.loop.runUntilIdle();
  ASSERT_TRUE(clearing.isComplete() && reading.isComplete());
  EXPECT_EQ(clearing.value(), std::nullopt);
  EXPECT_FALSE(reading.value().hasPassword);
  EXPECT_EQ(reading.value().error, std::nullopt);
  EXPECT_FALSE(f.machines->clearingRemotePassword());

  // A read that overlaps a change started meanwhile answers what the change leaves.
  auto overlapping = f.machines->remotePasswordStatus();
  f.loop.runUntilIdle();
  auto changing = f.machines->setRemotePassword("hunter2");
  f.loop.runUntilIdle();
  RemotePasswordStatus before;
  before.hasPassword = false;
  link->status.complete(before);
  f.loop.runUntilIdle();
  EXPECT_FALSE(overlapping.isComplete());
  link->set.complete(RemotePasswordSetResult{std::nullopt, "ab:cd"});
  f.loop.runUntilIdle();
  ASSERT_TRUE(overlapping.isComplete() && changing.isComplete());
  EXPECT_TRUE(overlapping.value().hasPassword);
  EXPECT_EQ(overlapping.value().fingerprint, std::optional<std::string>("ab:cd"));
  EXPECT_EQ(changing.value().fingerprint, std::optional<std::string>("ab:cd"));
}

TEST(MachinePasswords, LinkPromptDismissals) {
  MachinesFixture f;
  f.service->list({passwordsLocal()});
  AppNotifier& app = f.started();
  int notified = 0;
  app.addListener([&] { ++notified; });
  f.machines->dismissLinkPrompt("m1");
  f.machines->dismissLinkPrompt("m1");
  EXPECT_TRUE(f.machines->isLinkPromptDismissed("m1"));
  f.machines->revisitLinkPrompt("m1");
  f.machines->revisitLinkPrompt("m1");
  EXPECT_FALSE(f.machines->isLinkPromptDismissed("m1"));
  EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace corvane
