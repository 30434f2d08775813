#include "app/state/machine_devices.h"

#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

std::string daysAgo(WallTime, WallTime) { return "3 days ago"; }

struct Confirmations {
  ConfirmDeviceAction answer(bool go) {
    return [this, go](std::string title, std::string body, std::string action) {
      asked.push_back(title + "\n" + body + "\n[" + action + "]");
      return Future<bool>::ready(go);
    };
  }
  std::vector<std::string> asked;
};

struct DevicesFixture {
  DevicesFixture() {
    f.service->list({listedMachine("m-local", "online", "0123456789abcdef")});
    f.started();
  }
  void rebaselineReplies(std::vector<std::pair<int, json::object>> replies) {
    auto& queue = f.service->replies["/api/devices/rebaseline"];
    queue.clear();
    for (auto& [status, body] : replies) queue.push_back({status, json::serialize(body)});
  }
  MachinesFixture f;
};

TEST(MachineDevices, TrustAgainPreviewsThenConfirmsWithThePreviewsHead) {
  DevicesFixture t;
  MachineDevices devices(*t.f.machines, daysAgo);
  json::object preview{{"added", json::array{"Phone"}}, {"removed", json::array{"Tablet"}}, {"head", {{"seq", 4}}}};
  t.rebaselineReplies({{200, preview}, {200, json::object{{"added", json::array()}}}});
  Confirmations confirm;
  auto trusting = devices.trustAgain(confirm.answer(true));
  t.f.loop.runUntilIdle();
  ASSERT_TRUE(trusting.isComplete());
  EXPECT_EQ(confirm.asked, (std::vector<std::string>{"Trust this device list again?\nOnly if every device added below "
                                                     "is yours:\n\n+ Phone\n− Tablet\n[Trust again]"}));
  const std::vector<std::string> bodies = t.f.service->bodiesOf("POST /api/devices/rebaseline");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(json::parse(bodies[0]), (json::value{{"confirm", false}}));
  EXPECT_EQ(json::parse(bodies[1]), (json::value{{"confirm", true}, {"head", {{"seq", 4}}}}));
  EXPECT_EQ(devices.message(), std::nullopt);
  devices.dispose();
}

TEST(MachineDevices, TrustAgainOutcomesByTheDaemonsAnswer) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, json::object>> replies;
    bool go;
    int previews;  // confirmations asked
    std::optional<std::string> message;
    bool notice;
  };
  const json::object preview{{"added", json::array()}, {"removed", json::array()}, {"head", {{"seq", 1}}}};
  const Case cases[] = {
      {"declined", {{200, preview}}, false, 1, std::nullopt, false},
      {"another account",
       {{409, json::object{{"error", "OTHER_ACCOUNT"}}}},
       true,
       0,
       "The device list now belongs to a different account than the one you signed in with. Sign in again to switch "
       "accounts.",
       true},
      {"no list", {{500, json::object{}}}, true, 0, "Couldn’t read a valid device list. Try again later.", false},
      {"changed while reviewing",
       {{200, preview}, {409, json::object{{"error", "LOG_CHANGED"}}}, {200, preview}, {200, json::object{}}},
       true,
       2,
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    DevicesFixture t;
    MachineDevices devices(*t.f.machines, daysAgo);
    t.rebaselineReplies(c.replies);
    Confirmations confirm;
    auto trusting = devices.trustAgain(confirm.answer(c.go));
    t.f.loop.runUntilIdle();
    ASSERT_TRUE(trusting.isComplete()) << c.name;
    EXPECT_EQ(static_cast<int>(confirm.asked.size()), c.previews) << c.name;
    if (c.previews > 0) {
      EXPECT_NE(confirm.asked[0].find("It changes no device. Continue only if you expected this."), std::string::npos)
          << c.name;
    }
    EXPECT_EQ(devices.message(), c.message) << c.name;
    EXPECT_EQ(devices.messageIsNotice(), c.notice) << c.name;
    devices.dispose();
  }
}

TEST(MachineDevices, RowsDetailsAndUnusedApps) {
  DevicesFixture t;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          t.f.loop.clock().wallNow().time_since_epoch())
                          .count();
  auto device = [](const std::string& pub, const std::string& label, const std::string& kind) {
    return json::object{{"pub", pub}, {"label", label}, {"kind", kind}, {"fingerprint", "AB·CD"},
                        {"addedAt", 1'000}};
  };
  json::object self = device("p-self", "Laptop", "machine");
  self["self"] = true;
  self["machineId"] = "m-local";
  json::object suspended = device("p-new", "Phone", "viewer");
  suspended["suspended"] = true;
  const int64_t old = now - 100LL * 24 * 3600 * 1000;
  json::object reply{{"members", json::array{self, suspended, device("p-a", "", "viewer"), device("p-b", "Phone", "viewer")}},
                     {"pending", json::array{"p-new"}},
                     {"lastSeen", {{"p-a", old}, {"p-b", old}}}};
  t.f.service->replies["/api/devices"] = {{200, json::serialize(reply)}};
  MachineDevices devices(*t.f.machines, daysAgo);
  devices.start();
  t.f.loop.runUntilIdle();
  ASSERT_TRUE(devices.devices());
  std::vector<std::string> rows;
  for (const AccountDevice& d : devices.rows({"m-local"})) rows.push_back(d.pub);
  EXPECT_EQ(rows, (std::vector<std::string>{"p-new", "p-a", "p-b"}));  // this computer is shown as a machine row
  EXPECT_EQ(devices.detail(*devices.byPub("p-new"), WallTime{}), "App · added 3 days ago · AB… · Suspended");
  EXPECT_EQ(devices.detail(*devices.self(), WallTime{}), "Computer · added 3 days ago · This device");
  EXPECT_TRUE(devices.isNew(*devices.byPub("p-new")));

  Confirmations confirm;
  devices.removeUnused(confirm.answer(false)).ignore();
  t.f.loop.runUntilIdle();
  ASSERT_EQ(confirm.asked.size(), 1u);
  EXPECT_EQ(confirm.asked[0],
            "Remove 2 unused apps?\nUnnamed app — last active 3 days ago\nPhone — last active 3 days ago\n[Remove]");
  devices.dispose();
}

TEST(MachineDevices, TwoLoadsInARowReadTwice) {
  DevicesFixture t;
  t.f.service->replies["/api/devices"] = {{200, json::serialize(json::object{{"members", json::array()}})}};
  MachineDevices devices(*t.f.machines, daysAgo);
  const int before = t.f.service->count("GET /api/devices");  // the sign-in's own sync
  t.f.service->holdPath = "/api/devices";
  devices.load().ignore();
  devices.load().ignore();
  devices.load().ignore();
  t.f.loop.runUntilIdle();
  t.f.service->releaseFirst();
  t.f.loop.runUntilIdle();
  t.f.service->release();
  t.f.loop.runUntilIdle();
  EXPECT_EQ(t.f.service->count("GET /api/devices"), before + 2);
  EXPECT_EQ(devices.loads(), 2);
  devices.dispose();
}

}  // namespace
}  // namespace corvane
