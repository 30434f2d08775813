#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "app/state/machine_devices.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

class FakeKeyStore final : public ViewerKeyStore {
 public:
  Future<std::optional<json::value>> deviceLog() override { return Future<std::optional<json::value>>::ready(document); }
  Future<std::optional<ViewerIdentity>> identity() override {
    return Future<std::optional<ViewerIdentity>>::ready(ViewerIdentity{"seed", "pub"});
  }
  Future<std::optional<std::string>> peer(std::string machineId) override {
    return Future<std::optional<std::string>>::ready(pinned.count(machineId) ? std::optional<std::string>("key")
                                                                             : std::nullopt);
  }
  Future<void> forgetIdentity() override {
    ++forgotten;
    return readyVoid();
  }
  std::set<std::string> pinned;
  std::optional<json::value> document;
  int forgotten = 0;
};

class FakeDeviceLog final : public ViewerDeviceLog {
 public:
  explicit FakeDeviceLog(ViewerDeviceLogCalls c) : calls(std::move(c)) {}
  ~FakeDeviceLog() override { answerHeld(); }

  Future<DeviceLogRegistration> ensureRegistered() override {
    ++registrations;
    return Future<DeviceLogRegistration>::ready(registration);
  }
  Future<void> refresh() override {
    ++refreshes;
    if (!holdRefresh) return readyVoid();
    heldRefreshes.emplace_back();
    return heldRefreshes.back().future();
  }
  Future<DeviceLogListing> list() override { return Future<DeviceLogListing>::ready(listing); }
  Future<bool> dismiss(bool confirm, std::optional<std::string> pub,
                       std::optional<std::vector<std::string>> pubs) override {
    actions.push_back(std::string("dismiss") + (confirm ? " confirm" : "") + (pub ? " " + *pub : "") +
                      (pubs ? " " + std::to_string(pubs->size()) + " pubs" : ""));
    return Future<bool>::ready(true);
  }
  Future<void> seeBaseline() override {
    actions.push_back("see baseline");
    return readyVoid();
  }
  Future<std::optional<std::string>> remove(std::string pub) override {
    actions.push_back("remove " + pub);
    return Future<std::optional<std::string>>::ready(std::nullopt);
  }
  Future<std::optional<DeviceLogRebaseline>> rebaseline(bool, std::optional<DevLogHead>) override {
    return Future<std::optional<DeviceLogRebaseline>>::ready(std::nullopt);
  }
  Future<DeviceLogHistory> history() override { return Future<DeviceLogHistory>::ready(DeviceLogHistory{}); }
  void answerHeld() {
    auto held = std::move(heldRefreshes);
    for (auto& c : held) c.complete();
  }

  ViewerDeviceLogCalls calls;
  DeviceLogRegistration registration = DeviceLogRegistration::active;
  int registrations = 0;
  int refreshes = 0;
  bool holdRefresh = false;
  std::vector<Completer<void>> heldRefreshes;
  DeviceLogListing listing;
  std::vector<std::string> actions;
};

// A viewer device with its key store and device log; machines "m1" and "m2".
struct Viewer {
  Viewer() {
    f.viewer = true;
    f.withDaemon = false;
    f.viewerServices.keyStore = keys;
    f.viewerServices.makeDeviceLog = [this](ViewerKeyStore&, ViewerDeviceLogCalls calls) {
      auto made = std::make_shared<FakeDeviceLog>(std::move(calls));
      log = made.get();
      return made;
    };
    f.service->list({listedMachine("m1"), listedMachine("m2")});
  }
  ~Viewer() {
    if (log) log->answerHeld();
    f.loop.runUntilIdle();
  }
  MachinesFixture f;
  std::shared_ptr<FakeKeyStore> keys = std::make_shared<FakeKeyStore>();
  FakeDeviceLog* log = nullptr;
};

TEST(ViewerDeviceLog, MachinesWhoseKeysAreUnknownConnectOnceTheLogIsReadAtMostFiveSecondsLater) {
  Viewer v;
  v.keys->pinned = {"m1"};
  v.f.make();
  v.log->holdRefresh = true;
  v.f.app->bootstrap().ignore();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.f.pool->dialCount("m1"), 1);
  EXPECT_EQ(v.f.pool->dialCount("m2"), 0);
  v.f.loop.advance(4900ms);
  EXPECT_EQ(v.f.pool->dialCount("m2"), 0);
  v.f.loop.advance(100ms);
  EXPECT_EQ(v.f.pool->dialCount("m2"), 1);
  EXPECT_EQ(v.f.pool->conn("m2")->transportKind, WsTransportKind::cloudE2ee);
}

TEST(ViewerDeviceLog, AMachineLeavingTheTableDuringTheWaitIsNotConnected) {
  Viewer v;
  v.f.make();
  v.log->holdRefresh = true;
  v.f.app->bootstrap().ignore();
  v.f.loop.runUntilIdle();
  v.f.service->list({listedMachine("m1")});
  v.f.machines->refreshMachineList().ignore();
  v.f.loop.runUntilIdle();
  v.log->answerHeld();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.f.pool->dialCount("m2"), 0);
  EXPECT_GE(v.f.pool->dialCount("m1"), 1);
}

TEST(ViewerDeviceLog, ReconnectsEnsureTheRegistrationAtMostOncePer30Seconds) {
  Viewer v;
  v.keys->pinned = {"m1", "m2"};
  v.f.started();
  v.f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
  const int before = v.log->registrations;
  v.f.pool->connect("m1");
  v.f.loop.advance(10s);
  v.f.pool->connect("m2");
  EXPECT_EQ(v.log->registrations, before + 1);
  v.f.loop.advance(21s);
  v.f.pool->status("m1", ConnectionStatus::reconnecting);
  v.f.pool->connect("m1");
  EXPECT_EQ(v.log->registrations, before + 2);
}

TEST(ViewerDeviceLog, JoinsWaitForTheSignInAndSkipDevicesSeenHere) {
  Viewer v;
  v.f.make();
  DeviceLogRow phone;
  phone.member = DevLogMember{"p-phone", "viewer", "", "Phone", 1, 3};
  v.log->listing.rows = {phone};
  v.log->listing.pending = {"p-phone"};
  v.log->calls.memberJoined(phone.member);
  EXPECT_TRUE(v.f.machines->newDevices().empty());
  v.f.app->bootstrap().ignore();
  v.f.loop.runUntilIdle();
  ASSERT_EQ(v.f.machines->newDevices().size(), 1u);
  EXPECT_EQ(v.f.machines->newDevices()[0].label, "Phone");

  v.f.machines->dismissNewDevice("p-phone");
  const int64_t version = v.f.machines->deviceListVersion();
  v.log->calls.memberJoined(DevLogMember{"p-phone", "viewer", "", "Phone", 1, 3});
  EXPECT_TRUE(v.f.machines->newDevices().empty());
  EXPECT_EQ(v.f.machines->deviceListVersion(), version);
  EXPECT_EQ(v.log->actions, std::vector<std::string>{"dismiss confirm 1 pubs"});
}

TEST(ViewerDeviceLog, TheLabelIsTheTrimmedHostName) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"  ada-laptop ", "ada-laptop"}, {"   ", "Desktop app"}, {std::nullopt, "Desktop app"}};
  for (const auto& c : cases) {
    Viewer v;
    v.f.host = c.first;
    v.f.make();
    EXPECT_EQ(v.log->calls.deviceLabel(), c.second);
  }
}

TEST(ViewerDeviceLog, RemovedMachinesAreReadOnceSignedIn) {
  Viewer v;
  v.keys->document = boost::json::parse(
      R"({"state":{"acct":"a","head":{"seq":2,"hash":"h"},"hashes":[],"removed":[],"active":{}},)"
      R"("looseRemoved":[{"op":"remove","kind":"machine","machineId":"m-old","seq":2}]})");
  v.f.make();
  v.f.loop.runUntilIdle();
  EXPECT_TRUE(v.f.machines->removedMachines().empty());
  v.f.app->bootstrap().ignore();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.f.machines->removedMachines(), (std::map<std::string, int64_t>{{"m-old", 2}}));
}

TEST(ViewerDeviceLog, AChangeRereadsRemovedMachinesAndRedialsPinnedOnes) {
  Viewer v;
  v.f.started();
  v.f.machines->onLocalFailure("m2", 4404, "SOMETHING_ELSE");
  ASSERT_TRUE(v.f.state("m2").needsLink);
  const int dials = v.f.pool->dialCount("m2");
  v.keys->pinned = {"m2"};
  v.keys->document = boost::json::parse(
      R"({"state":{"acct":"a","head":{"seq":2,"hash":"h"},"hashes":[],"removed":[],"active":{}},)"
      R"("recent":[{"op":"remove","kind":"machine","machineId":"m-old","seq":2}]})");
  v.log->calls.changed();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.f.machines->removedMachines(), (std::map<std::string, int64_t>{{"m-old", 2}}));
  EXPECT_EQ(v.f.pool->dialCount("m2"), dials + 1);
}

TEST(ViewerDeviceLog, TheDeviceListComesFromTheLog) {
  Viewer v;
  v.f.make();
  DeviceLogRow phone;
  phone.member = DevLogMember{"p-phone", "viewer", "", "Phone", 1, 3};
  phone.pending = true;
  DeviceLogRow seen;
  seen.member = DevLogMember{"p-seen", "viewer", "", "Tablet", 1, 4};
  v.log->listing.rows = {phone, seen};
  v.log->listing.pending = {"p-seen", "p-phone"};
  v.log->listing.freezeReason = "fork";
  v.f.app->bootstrap().ignore();
  v.f.loop.runUntilIdle();
  v.f.machines->dismissNewDevice("p-seen");
  v.f.machines->syncDevices().ignore();
  v.f.loop.runUntilIdle();
  ASSERT_EQ(v.f.machines->newDevices().size(), 1u);
  EXPECT_EQ(v.f.machines->newDevices()[0].pub, "p-phone");
  EXPECT_TRUE(v.f.machines->devicesSynced());

  auto removing = v.f.machines->removeDevice("p-phone");
  auto baseline = v.f.machines->seeDeviceBaseline();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(removing.value(), std::nullopt);
  EXPECT_TRUE(v.f.machines->newDevices().empty());
  EXPECT_EQ(v.log->actions, (std::vector<std::string>{"dismiss confirm 1 pubs", "remove p-phone", "see baseline"}));

  auto loading = v.f.machines->loadDevices();
  v.f.loop.runUntilIdle();
  ASSERT_TRUE(loading.value().has_value());
  EXPECT_EQ(loading.value()->devices.size(), 2u);
  EXPECT_EQ(loading.value()->freezeReason, std::optional<std::string>("fork"));
}

TEST(ViewerDeviceLog, ThisDeviceRemovedSignsOutAndForgetsItsIdentity) {
  Viewer v;
  v.f.started();
  v.log->calls.removedHere();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.keys->forgotten, 1);
  EXPECT_FALSE(v.f.app->signedIn());
}

TEST(ViewerDeviceLog, TheDevicesViewReadsTheLogBeforeAnyConnection) {
  Viewer v;
  v.f.make();
  ASSERT_EQ(v.f.machines->pool(), nullptr);
  DeviceLogRow self;
  self.member = DevLogMember{"p-self", "viewer", "", "This app", 1, 1};
  self.isSelf = true;
  v.log->listing.rows = {self};
  MachineDevices devices(*v.f.machines, [](WallTime, WallTime) { return std::string("a while ago"); });
  devices.load().ignore();
  v.f.loop.runUntilIdle();
  ASSERT_TRUE(devices.devices().has_value());
  EXPECT_EQ(devices.devices()->self()->label, "This app");
  devices.dispose();
}

// Trust refusals on a viewer: each round waits as its reason and key ask,
// then dials again.
TEST(ViewerTrust, SettleRoundsWaitByReasonAndKey) {
  struct Case {
    const char* name;
    const char* reason;
    bool pinned;
    Duration wait;  // from the refusal to the redial
  };
  const Case cases[] = {
      {"denied, key held", "E2E_DENIED", true, 1s},
      {"denied, no key", "E2E_DENIED", false, 1s},
      {"no peer link, key held", "NO_PEER_LINK", true, 0s},
      {"no peer link, no key", "NO_PEER_LINK", false, 7500ms},
  };
  for (const Case& c : cases) {
    Viewer v;
    if (c.pinned) v.keys->pinned = {"m1", "m2"};
    v.f.started();
    v.f.loop.advance(5s);
    const int dials = v.f.pool->dialCount("m1");
    v.f.machines->onLocalFailure("m1", 4404, c.reason);
    EXPECT_TRUE(v.f.machines->trustSettling("m1")) << c.name;
    v.f.pool->status("m1", ConnectionStatus::disconnected);
    EXPECT_EQ(v.f.state("m1").status, ConnectionStatus::connecting) << c.name;
    EXPECT_NE(v.f.state("m1").nodeOnline, std::optional<bool>(false)) << c.name;
    if (c.wait > 0s) {
      v.f.loop.advance(c.wait - 1ms);
      EXPECT_EQ(v.f.pool->dialCount("m1"), dials) << c.name;
      v.f.loop.advance(1ms);
    } else {
      v.f.loop.runUntilIdle();
    }
    EXPECT_EQ(v.f.pool->dialCount("m1"), dials + 1) << c.name;
    EXPECT_FALSE(v.f.machines->trustSettling("m1")) << c.name;
    EXPECT_FALSE(v.f.state("m1").needsLink) << c.name;
  }
}

TEST(ViewerTrust, ASecondDenialWaitsTheRoundOutAndAThirdNeedsALink) {
  Viewer v;
  v.keys->pinned = {"m1", "m2"};
  v.f.started();
  v.f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  v.f.loop.advance(1s);
  const int dials = v.f.pool->dialCount("m1");
  v.f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  v.f.loop.advance(7499ms);
  EXPECT_EQ(v.f.pool->dialCount("m1"), dials);
  v.f.loop.advance(1ms);
  EXPECT_EQ(v.f.pool->dialCount("m1"), dials + 1);
  EXPECT_EQ(v.f.machines->trustSettleRounds("m1"), 2);
  const int refreshes = v.log->refreshes;
  v.f.machines->onLocalFailure("m1", 4404, "E2E_DENIED");
  EXPECT_TRUE(v.f.state("m1").needsLink);
  EXPECT_TRUE(v.f.machines->linkRetryPending("m1"));
  EXPECT_EQ(v.log->refreshes, refreshes + 1);
  // Connecting forgets the rounds.
  v.f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
  v.f.pool->connect("m1");
  EXPECT_EQ(v.f.machines->trustSettleRounds("m1"), 0);
  EXPECT_FALSE(v.f.state("m1").needsLink);
}

TEST(ViewerTrust, AFrozenListEndsSettlingAtOnce) {
  Viewer v;
  v.f.started();
  v.log->registration = DeviceLogRegistration::frozen;
  v.f.machines->onLocalFailure("m1", 4404, "NO_PEER_LINK");
  v.f.loop.runUntilIdle();
  EXPECT_FALSE(v.f.machines->trustSettling("m1"));
  EXPECT_EQ(v.f.machines->trustSettleRounds("m1"), 2);
  EXPECT_EQ(v.f.state("m1").status, ConnectionStatus::disconnected);
  EXPECT_TRUE(v.f.state("m1").needsLink);
}

TEST(ViewerTrust, AKeyArrivingFromTheDeviceListEndsTheWaitEarly) {
  Viewer v;
  v.f.started();
  v.f.loop.advance(5s);
  const int dials = v.f.pool->dialCount("m1");
  v.f.machines->onLocalFailure("m1", 4404, "NO_PEER_LINK");
  v.f.loop.advance(2s);
  v.keys->pinned = {"m1"};
  v.log->calls.changed();
  v.f.loop.runUntilIdle();
  EXPECT_EQ(v.f.pool->dialCount("m1"), dials + 1);
  EXPECT_FALSE(v.f.machines->trustSettling("m1"));
}

TEST(ViewerTrust, SigningOutEndsTheRoundsAndTheWatch) {
  Viewer v;
  v.f.started();
  v.f.machines->onLocalFailure("m1", 4404, "NO_PEER_LINK");
  EXPECT_TRUE(v.f.machines->deafMachineListWatch().started());
  v.f.app->logout().ignore();
  v.f.loop.runUntilIdle();
  EXPECT_FALSE(v.f.machines->trustSettling("m1"));
  EXPECT_EQ(v.f.machines->trustSettleRounds("m1"), 0);
  v.f.machines->stopTimersAndWatches();
  EXPECT_FALSE(v.f.machines->deafMachineListWatch().started());
}

int listings(const MachinesService& service) {
  return static_cast<int>(std::count(service.seen.begin(), service.seen.end(), "GET /api/machines"));
}

TEST(ViewerMachineListWatch, AnAsleepComputerIsRereadOnTheLongerScheduleUntilOneConnects) {
  Viewer v;
  v.keys->pinned = {"m1"};
  v.f.service->list({listedMachine("m1", "offline")});
  v.f.started();
  ASSERT_FALSE(v.f.machines->asleepComputers().empty());
  EXPECT_FALSE(v.f.machines->waitsForFirstComputer());
  std::vector<Duration> gaps;
  int seen = listings(*v.f.service);
  Duration since{};
  for (int tick = 0; tick < 400 && gaps.size() < 5; ++tick) {
    v.f.loop.advance(500ms);
    since += 500ms;
    if (listings(*v.f.service) != seen) {
      seen = listings(*v.f.service);
      gaps.push_back(since);
      since = {};
    }
  }
  EXPECT_EQ(gaps, (std::vector<Duration>{4s, 8s, 15s, 30s, 30s}));

  v.f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
  v.f.pool->connect("m1");
  EXPECT_FALSE(v.f.machines->viewerIsDeaf());
  EXPECT_FALSE(v.f.machines->deafReadWanted());
  const int now = listings(*v.f.service);
  v.f.loop.advance(60s);
  EXPECT_EQ(listings(*v.f.service), now);
  EXPECT_EQ(v.f.machines->deafMachineListWatch().step(), 0);
}

TEST(ViewerMachineListWatch, ADesktopIsNeverDeaf) {
  MachinesFixture f;
  f.service->list({listedMachine("m1", "offline")});
  f.started();
  EXPECT_FALSE(f.machines->viewerIsDeaf());
  EXPECT_FALSE(f.machines->deafMachineListWatch().started());
}

}  // namespace
}  // namespace corvane
