#include <gtest/gtest.h>

#include "app/state/account_devices.h"
#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

json::object deviceJson(const std::string& pub, const std::string& label = "Phone", const std::string& kind = "viewer") {
  return json::object{{"pub", pub}, {"label", label}, {"kind", kind}, {"fingerprint", "AB12·CD34·EF56"},
                      {"addedAt", 1'700'000'000'000}};
}

json::object departedJson(const std::string& pub, int64_t removedAt = 1'700'000'100'000) {
  return json::object{{"pub", pub},           {"label", "Old phone"}, {"kind", "viewer"},
                      {"machineId", ""},      {"fingerprint", "AA"},  {"addedAt", 1'600'000'000'000},
                      {"removedAt", removedAt}, {"removedBy", "pub-x"}, {"removedByLabel", "Laptop"},
                      {"selfRemoved", false}};
}

WallTime at(int64_t ms) { return WallTime(std::chrono::milliseconds(ms)); }

TEST(AccountDevices, DeviceEntriesAreUsableOnlyWithTheirRequiredFields) {
  struct Case {
    const char* name;
    json::object entry;
    bool usable;
  };
  json::object noLabel = deviceJson("p1");
  noLabel.erase("label");
  json::object textTime = deviceJson("p1");
  textTime["addedAt"] = "yesterday";
  json::object full = deviceJson("p1", "Studio", "machine");
  full["machineId"] = "m1";
  full["self"] = true;
  full["seq"] = 4;
  full["pending"] = true;
  full["confirmed"] = json::object{{"label", "Laptop"}};
  const Case cases[] = {{"complete", full, true}, {"no label", noLabel, false}, {"time as text", textTime, false}};
  for (const Case& c : cases) {
    std::optional<AccountDevice> d = AccountDevice::fromDaemon(c.entry);
    EXPECT_EQ(d.has_value(), c.usable) << c.name;
  }
  AccountDevice d = *AccountDevice::fromDaemon(full);
  EXPECT_TRUE(d.isMachine() && d.isSelf && d.pending && !d.suspended);
  EXPECT_EQ(d.machineId, "m1");
  EXPECT_EQ(d.seq, std::optional<int64_t>(4));
  EXPECT_EQ(d.confirmedOn, std::optional<std::string>("Laptop"));
  EXPECT_EQ(d.addedAt, at(1'700'000'000'000));
  json::object outOfRange = deviceJson("p1");
  outOfRange["addedAt"] = int64_t(9'000'000'000'000'000);
  EXPECT_THROW(AccountDevice::fromDaemon(outOfRange), AccountDevicesReadError);
}

TEST(AccountDevices, TheListAndItsViews) {
  json::object self = deviceJson("p-self", "Laptop", "machine");
  self["self"] = true;
  self["seq"] = 2;
  json::object early = deviceJson("p-early", " Phone ");
  early["seq"] = 3;
  json::object at5 = deviceJson("p-5", "Phone");
  at5["seq"] = 5;
  json::object late = deviceJson("p-late", "Tablet");
  late["seq"] = 6;
  json::object machine = deviceJson("p-box", "Box", "machine");
  json::object reply{{"members", json::array{self, early, at5, late, machine, json::object{{"pub", "broken"}}}},
                     {"joinedSeq", 5},
                     {"pending", json::array{"p-late", 7}},
                     {"registerError", "TOO_MANY"}};
  AccountDevices list = *AccountDevices::fromDaemon(reply);
  EXPECT_EQ(list.devices.size(), 5u);
  EXPECT_TRUE(list.baselineSeen);  // absent counts as seen
  EXPECT_EQ(list.pending, (std::vector<std::string>{"p-late"}));
  std::vector<std::string> baseline;
  for (const AccountDevice& d : list.baseline()) baseline.push_back(d.pub);
  EXPECT_EQ(baseline, (std::vector<std::string>{"p-early", "p-5"}));
  EXPECT_EQ(list.sharedNames(), (std::set<std::string>{"Phone"}));
  ASSERT_TRUE(list.self());
  EXPECT_EQ(list.self()->pub, "p-self");

  EXPECT_TRUE(AccountDevices::fromDaemon(json::object{{"members", json::object{}}})->devices.empty());
  EXPECT_TRUE(AccountDevices::fromDaemon(json::object{})->baseline().empty());

  // Unused: apps last seen more than 90 days ago; never machines or this device.
  const int64_t now = 1'800'000'000'000;
  const int64_t days90 = 7'776'000'000;
  AccountDevices seen = list.withLastSeen(
      {{"p-early", now - days90}, {"p-5", now - days90 - 1000}, {"p-box", 0}, {"p-self", 0}});
  std::vector<std::string> unused;
  for (const AccountDevice& d : seen.unused(at(now))) unused.push_back(d.pub);
  EXPECT_EQ(unused, (std::vector<std::string>{"p-5"}));
}

TEST(AccountDevices, ListedPutsNewDevicesFirstThenTheMostRecentlyActive) {
  auto device = [](const std::string& pub, int64_t added, std::optional<int64_t> seen) {
    AccountDevice d;
    d.pub = pub;
    d.addedAt = at(added);
    if (seen) d.lastSeen = at(*seen);
    return d;
  };
  AccountDevices list;
  list.devices = {device("old", 100, std::nullopt), device("new-a", 500, std::nullopt), device("active", 100, 900),
                  device("new-b", 500, std::nullopt), device("new-c", 700, std::nullopt)};
  AccountDevice self = device("self", 0, std::nullopt);
  self.isSelf = true;
  list.devices.push_back(self);
  std::vector<std::string> order;
  for (const AccountDevice& d : list.listed({"new-a", "new-b", "new-c"})) order.push_back(d.pub);
  EXPECT_EQ(order, (std::vector<std::string>{"new-c", "new-a", "new-b", "active", "old"}));
}

TEST(AccountDevices, DetailLinesAndRefusalSentences) {
  auto relative = [](WallTime, WallTime) { return std::string("3 days ago"); };
  AccountDevice app;
  app.fingerprint = "AB12·CD34·EF56";
  app.addedAt = at(0);
  const WallTime now = at(1'000'000'000);
  EXPECT_EQ(deviceDetailLine(app, now, true, relative), "App · added 3 days ago · AB12…");
  app.kind = "machine";
  app.lastSeen = now - std::chrono::seconds(299);
  EXPECT_EQ(deviceDetailLine(app, now, false, relative), "Computer · active now");
  app.lastSeen = now - std::chrono::seconds(300);
  EXPECT_EQ(deviceDetailLine(app, now, false, relative), "Computer · last active 3 days ago");
  EXPECT_EQ(registerRefusalSentence("TOO_MANY"),
            "This device couldn’t join: your account has too many devices. Remove ones you no longer use.");
  EXPECT_EQ(registerRefusalSentence("BAD_SIG"), "This device couldn’t join your account’s device list (BAD_SIG).");
}

// ---- the sync and its notices ----

struct DeviceSync {
  DeviceSync() {
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
    f.started();
  }
  void daemonReports(json::object reply) {
    f.service->replies["/api/devices"] = {{200, json::serialize(reply)}};
    f.machines->syncDevices().ignore();
    f.loop.runUntilIdle();
  }
  std::vector<std::string> newPubs() const {
    std::vector<std::string> out;
    for (const NewDeviceNotice& n : f.machines->newDevices()) out.push_back(n.pub);
    return out;
  }
  std::vector<std::string> departedPubs() const {
    std::vector<std::string> out;
    for (const DepartedDevice& d : f.machines->departedDevices()) out.push_back(d.pub);
    return out;
  }
  MachinesFixture f;
};

TEST(DeviceNotices, ASyncNeverBringsBackWhatWasSeenOnThisClient) {
  struct Case {
    const char* name;
    std::vector<std::string> dismissedNew;
    std::vector<std::string> dismissedDeparted;
    std::vector<std::string> expectNew;
    std::vector<std::string> expectDeparted;
  };
  const Case cases[] = {
      {"nothing dismissed", {}, {}, {"p2", "p1"}, {"p9"}},
      {"a new device dismissed", {"p1"}, {}, {"p2"}, {"p9"}},
      {"departed acknowledged", {}, {"p9"}, {"p2", "p1"}, {}},
  };
  for (const Case& c : cases) {
    DeviceSync t;
    json::object reply{{"members", json::array{deviceJson("p1"), deviceJson("p2")}},
                       {"pending", json::array{"p2", "p1"}},
                       {"departed", json::array{departedJson("p9")}}};
    t.daemonReports(reply);
    for (const std::string& pub : c.dismissedNew) t.f.machines->dismissNewDevice(pub);
    t.f.machines->dismissDepartedAll(c.dismissedDeparted);
    t.daemonReports(reply);  // the daemon has not stored the dismissals yet
    EXPECT_EQ(t.newPubs(), c.expectNew) << c.name;
    EXPECT_EQ(t.departedPubs(), c.expectDeparted) << c.name;
    const std::vector<std::string> shownNew = t.newPubs();
    const std::vector<std::string> shownDeparted = t.departedPubs();
    for (const std::string& pub : t.f.machines->seenDevicePubs()) {
      EXPECT_EQ(std::count(shownNew.begin(), shownNew.end(), pub), 0) << c.name;
      EXPECT_EQ(std::count(shownDeparted.begin(), shownDeparted.end(), pub), 0) << c.name;
    }
  }
}

TEST(DeviceNotices, ChangesNotifyAndAListWithoutPendingChangesNothing) {
  DeviceSync t;
  int notified = 0;
  t.f.app->addListener([&] { ++notified; });
  t.daemonReports(json::object{{"members", json::array{deviceJson("p1")}}});
  EXPECT_TRUE(t.f.machines->devicesSynced());
  EXPECT_TRUE(t.newPubs().empty());
  EXPECT_EQ(notified, 0);
  json::object reply{{"members", json::array{deviceJson("p1")}}, {"pending", json::array{"p1"}}};
  t.daemonReports(reply);
  EXPECT_EQ(notified, 1);
  t.daemonReports(reply);
  EXPECT_EQ(notified, 1);  // the same pending set
  json::object suspended = deviceJson("p1");
  suspended["suspended"] = true;
  t.daemonReports(json::object{{"members", json::array{suspended}}, {"pending", json::array{"p1"}}});
  EXPECT_EQ(notified, 2);
  t.daemonReports(json::object{{"members", json::array{deviceJson("p1")}},
                               {"pending", json::array{"p1"}},
                               {"registerError", "TOO_MANY"}});
  EXPECT_TRUE(t.f.machines->deviceListFull());
}

TEST(DeviceNotices, ADismissedConflictStaysHiddenUntilAListWithoutOne) {
  DeviceSync t;
  json::object conflict{{"pub", "p-other"}, {"fingerprint", "FF"}, {"addedAt", 1}};
  json::object withConflict{{"members", json::array{}}, {"pending", json::array{}}, {"conflict", conflict}};
  t.daemonReports(withConflict);
  ASSERT_TRUE(t.f.machines->deviceConflict());
  t.f.machines->dismissDeviceConflict();
  t.daemonReports(withConflict);
  EXPECT_FALSE(t.f.machines->deviceConflict());
  t.daemonReports(json::object{{"members", json::array{}}, {"pending", json::array{}}});
  t.daemonReports(withConflict);
  ASSERT_TRUE(t.f.machines->deviceConflict());
  EXPECT_EQ(t.f.machines->deviceConflict()->pub, "p-other");
}

TEST(DeviceNotices, AnnouncementsAndRedDepartures) {
  std::vector<std::string> posted;
  int joins = 0;
  MachinesFixture f;
  f.hooks.postNotice = [&](const std::string& title, const std::string& text, const std::string& tag,
                           const std::string&) { posted.push_back(title + "|" + text + "|" + tag); };
  f.hooks.deviceJoined = [&](const NewDeviceNotice&) { ++joins; };
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
  f.started();
  NewDeviceNotice phone{"p1", "Phone", "viewer", "", false};
  f.machines->announceDevice(phone);
  f.machines->announceDevice(phone);
  EXPECT_EQ(posted.size(), 1u);
  f.machines->announceDevice(phone, true);
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(f.machines->newDevices().size(), 1u);
  EXPECT_EQ(posted[0],
            "New device on your account|Phone signed in to your account and can reach your machines. Not yours? "
            "Remove it in Machines.|corvane-device:p1");

  // A departure by a device that removed itself is never red.
  DepartedDevice self;
  self.pub = "p1";
  self.removedBy = "p1";
  EXPECT_FALSE(f.machines->departedIsRed(self));
  DepartedDevice byNew;
  byNew.pub = "p7";
  byNew.removedBy = "p1";
  EXPECT_TRUE(f.machines->departedIsRed(byNew));
}

TEST(DeviceNotices, DismissingADeviceThatHasDepartedStoresNothing) {
  DeviceSync t;
  t.daemonReports(json::object{{"members", json::array{deviceJson("p9")}},
                               {"pending", json::array{"p9"}},
                               {"departed", json::array{departedJson("p9")}}});
  t.f.machines->dismissNewDevice("p9");
  EXPECT_TRUE(t.f.machines->seenDevicePubs().empty());
  EXPECT_EQ(t.f.service->count("POST /api/devices/dismiss"), 0);
  t.f.machines->dismissNewDevice("p-new");
  t.f.loop.runUntilIdle();
  EXPECT_EQ(t.f.service->count("POST /api/devices/dismiss"), 1);
}

TEST(DeviceNotices, TheHistoryFromThisComputersDaemon) {
  const std::string row =
      R"({"seq":2,"op":"added","pub":"cHVi","kind":"viewer","machineId":"m1","label":"Phone","fingerprint":"ab","at":5})";
  struct Case {
    int status;
    std::string body;
    std::optional<size_t> rows;  // none: no history
    std::string failure;
  };
  const Case cases[] = {
      {200, R"({"rows":[)" + row + R"(,{"seq":1}],"complete":true})", 1, ""},
      {404, "{}", std::nullopt, ""},
      {200, R"({"entries":[]})", std::nullopt, "BAD_HISTORY"},
      {500, R"({"rows":[]})", std::nullopt, "HTTP_500"},
  };
  for (const Case& c : cases) {
    DeviceSync t;
    t.f.service->replies["/api/devices/history"] = {{c.status, c.body}};
    auto loading = t.f.machines->loadDeviceHistory();
    t.f.loop.runUntilIdle();
    ASSERT_TRUE(loading.isComplete()) << c.body;
    EXPECT_EQ(t.f.service->count("GET /api/devices/history"), 1) << c.body;
    if (!c.failure.empty()) {
      EXPECT_EQ(failureOf(loading), c.failure) << c.body;
      continue;
    }
    ASSERT_EQ(loading.value().has_value(), c.rows.has_value()) << c.body;
    if (c.rows) {
      EXPECT_EQ(loading.value()->rows.size(), *c.rows) << c.body;
      EXPECT_TRUE(loading.value()->complete) << c.body;
    }
  }
}

TEST(DeviceNotices, RemovalsAreToldOnceAndAPendingOneHoldsItsPlace) {
  std::vector<std::string> posted;
  MachinesFixture f;
  f.hooks.postNotice = [&](const std::string& title, const std::string&, const std::string& tag,
                           const std::string& open) { posted.push_back(title + "|" + tag + "|" + open); };
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
  f.started();
  auto payload = [](const std::string& pub, bool pending, bool self) {
    return json::object{{"pub", pub},           {"label", "Phone"},    {"kind", "viewer"},
                        {"fingerprint", ""},     {"signer", self ? pub : "s1"},
                        {"signerLabel", "Desk"}, {"signerFingerprint", ""},
                        {"signerPending", pending}, {"selfRemoved", self}};
  };
  auto pendingOf = [&] {
    std::vector<std::pair<std::string, bool>> out;
    for (const DeviceRemovalNotice& n : f.machines->deviceRemovals()) out.emplace_back(n.pub, n.red());
    return out;
  };
  f.machines->deviceKeyRemoved("m1", payload("p1", true, false));  // not this computer's daemon
  f.machines->deviceKeyRemoved("m-local", json::object{{"pub", "p1"}});
  EXPECT_TRUE(f.machines->deviceRemovals().empty());
  const int64_t version = f.machines->deviceListVersion();
  f.machines->deviceKeyRemoved("m-local", payload("p1", true, false));
  f.machines->deviceKeyRemoved("m-local", payload("p1", false, false));
  EXPECT_EQ(pendingOf(), (std::vector<std::pair<std::string, bool>>{{"p1", true}}));
  f.machines->deviceKeyRemoved("m-local", payload("p2", false, false));
  f.machines->deviceKeyRemoved("m-local", payload("p2", true, false));
  EXPECT_EQ(pendingOf(), (std::vector<std::pair<std::string, bool>>{{"p1", true}, {"p2", true}}));
  EXPECT_EQ(f.machines->deviceListVersion(), version + 3);
  EXPECT_EQ(posted, (std::vector<std::string>{"Removed by a new device|corvane-device-removed:p1|s1",
                                              "Device removed|corvane-device-removed:p2|",
                                              "Removed by a new device|corvane-device-removed:p2|s1"}));
  f.machines->dismissDeviceRemoval("p2");
  EXPECT_EQ(pendingOf(), (std::vector<std::pair<std::string, bool>>{{"p1", true}}));
}

TEST(DeviceNotices, TheDaemonsDeviceEventsAnnounceAndSync) {
  struct Case {
    const char* name;
    const char* machine;
    const char* type;
    json::object payload;
    std::vector<std::string> newPubs;
    int versionStep;
    int syncs;
  };
  const json::object added{{"pub", "p1"}, {"label", "Phone"}, {"kind", "viewer"}, {"fingerprint", "ab·cd"}};
  const Case cases[] = {
      {"a key added", "m-local", "device_key_added", added, {"p1"}, 1, 1},
      {"a key added without a kind", "m-local", "device_key_added", {{"pub", "p1"}}, {}, 0, 0},
      {"a key added, told by another machine", "m1", "device_key_added", added, {}, 0, 0},
      {"a conflict", "m-local", "device_conflict", {}, {}, 1, 1},
      {"a conflict, told by another machine", "m1", "device_conflict", {}, {}, 0, 0},
      {"another event", "m-local", "dial_status", {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> posted;
    MachinesFixture f;
    f.hooks.postNotice = [&](const std::string& title, const std::string& text, const std::string&,
                             const std::string&) { posted.push_back(title + "|" + text); };
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1")});
    f.started();
    const int64_t version = f.machines->deviceListVersion();
    const int syncs = f.service->count("GET /api/devices");
    f.machines->deviceEvent(c.machine, c.type, c.payload);
    f.loop.runUntilIdle();
    std::vector<std::string> pubs;
    for (const NewDeviceNotice& n : f.machines->newDevices()) pubs.push_back(n.pub);
    EXPECT_EQ(pubs, c.newPubs) << c.name;
    EXPECT_EQ(f.machines->deviceListVersion(), version + c.versionStep) << c.name;
    EXPECT_EQ(f.service->count("GET /api/devices"), syncs + c.syncs) << c.name;
    if (!c.newPubs.empty()) {
      EXPECT_EQ(f.machines->newDevices()[0].fingerprint, "ab·cd") << c.name;
      EXPECT_EQ(posted, (std::vector<std::string>{"New device on your account|Phone signed in to your account and can "
                                                  "reach your machines. Not yours? Remove it in Machines."}))
          << c.name;
    }
  }
  MachinesFixture f;
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
  f.started();
  const int64_t version = f.machines->deviceListVersion();
  const int syncs = f.service->count("GET /api/devices");
  f.machines->deviceKeysChanged();
  f.loop.runUntilIdle();
  EXPECT_EQ(f.machines->deviceListVersion(), version + 1);
  EXPECT_EQ(f.service->count("GET /api/devices"), syncs + 1);
}

TEST(DeviceNotices, ASignOutTheDepartedListShowsIsNotShownTwice) {
  DeviceSync t;
  t.daemonReports(json::object{{"members", json::array{deviceJson("p1")}}, {"pending", json::array{"p1"}},
                               {"departed", json::array{departedJson("p9")}}});
  ASSERT_EQ(t.departedPubs(), (std::vector<std::string>{"p9"}));
  for (const char* pub : {"p9", "p8"}) {
    DeviceRemovalNotice n;
    n.pub = pub;
    n.signer = pub;
    n.selfRemoved = true;
    t.f.machines->announceRemoval(n);
  }
  DeviceRemovalNotice removed;
  removed.pub = "p9";
  removed.signer = "s1";
  auto pubsOf = [](const std::vector<DeviceRemovalNotice>& notices) {
    std::vector<std::string> out;
    for (const DeviceRemovalNotice& n : notices) out.push_back(n.pub);
    return out;
  };
  EXPECT_EQ(pubsOf(t.f.machines->visibleDeviceRemovals()), (std::vector<std::string>{"p8"}));
  t.f.machines->dismissDepartedAll({"p9", "p8"});
  EXPECT_TRUE(t.f.machines->deviceRemovals().empty());
  t.f.machines->announceRemoval(removed);
  t.f.machines->dismissDepartedAll({"p9"});
  EXPECT_EQ(pubsOf(t.f.machines->visibleDeviceRemovals()), (std::vector<std::string>{"p9"}));
}

}  // namespace
}  // namespace corvane
