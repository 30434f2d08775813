#include "app/state/device_hosts.h"

#include <gtest/gtest.h>

#include "app/state/machines_test_support.h"

namespace corvane {
namespace {

using namespace machines_test;

DeviceHost freshHost(const std::string& id, bool reachable, std::optional<std::string> note = std::nullopt) {
  DeviceHost h;
  h.machineId = id;
  h.name = "Desk";
  h.reachable = reachable;
  h.note = std::move(note);
  return h;
}

TEST(DeviceHosts, ReconcileAndReceive) {
  DeviceHosts hosts;
  int told = 0;
  ListenerId listening = hosts.addListener([&] { ++told; });
  hosts.reconcile({freshHost("m1", true)});
  hosts.receive("m1", {{"dials", 1}}, 5);
  hosts.receive("m1", {{"dials", 2}}, 4);  // older
  EXPECT_EQ(hosts.host("m1")->status, (json::object{{"dials", 1}}));
  hosts.receive("m1", {{"dials", 3}});  // keeps the revision
  EXPECT_EQ(hosts.host("m1")->revision, std::optional<int64_t>(5));
  hosts.failed("m1", "Couldn’t reach Desk. Reconnect or refresh to try again.");
  // The failure note survives a rebuild with the same facts.
  const int before = told;
  hosts.reconcile({freshHost("m1", true)});
  EXPECT_EQ(told, before);
  EXPECT_TRUE(hosts.host("m1")->note.has_value());
  // Unreachable and back: not loaded until a new status, which it ignores meanwhile.
  hosts.reconcile({freshHost("m1", false)});
  hosts.receive("m1", {{"dials", 4}});
  hosts.reconcile({freshHost("m1", true)});
  EXPECT_FALSE(hosts.host("m1")->loaded);
  EXPECT_EQ(hosts.host("m1")->revision, std::nullopt);
  EXPECT_EQ(hosts.host("m1")->status, (json::object{{"dials", 3}}));
  hosts.reconcile({});
  EXPECT_EQ(hosts.host("m1"), nullptr);
  hosts.removeListener(listening);
}

TEST(DeviceHosts, TheMachinesStateReadsEachReachableComputerOnce) {
  MachinesFixture f;
  json::object shared = listedMachine("m-shared", "running");
  shared["shared"] = true;
  f.service->list({listedMachine("m-local", "online", "0123456789abcdef"), listedMachine("m1"), listedMachine("m2"),
                   shared});
  f.started();
  f.pool->replies["agents_list"] = json::object{{"agents", json::array{}}};
  f.pool->replies["terminal_capabilities"] = json::object{};
  f.pool->connect("m-local");
  f.pool->connect("m1");
  f.loop.runUntilIdle();
  f.machines->onLocalFailure("m2", 4404, "E2E_DENIED");
  DeviceHosts& hosts = f.machines->deviceHosts();
  ASSERT_EQ(hosts.hosts().size(), 3u);  // no host for the shared machine
  EXPECT_EQ(hosts.host("m2")->note, std::optional<std::string>(kLinkToManageDevices));

  auto refreshing = f.machines->refreshDevices();
  auto again = f.machines->readDeviceHost(f.machines->stateOf("m1"));
  f.loop.runUntilIdle();
  auto asked = [&](const std::string& id) {
    int n = 0;
    for (const SentRequest& r : f.pool->conn(id)->requests) n += r.type == "corvane_devices_list";
    return n;
  };
  EXPECT_EQ(asked("m1"), 1);
  EXPECT_EQ(asked("m-local"), 1);
  EXPECT_EQ(f.pool->conn("m2") ? asked("m2") : 0, 0);
  f.pool->conn("m-local")->answer("corvane_devices_list", {{"status", json::object{{"dials", 1}}}, {"revision", 2}});
  for (auto& [t, h] : f.pool->conn("m1")->held) {
    if (!h.isCompleted() && t == "corvane_devices_list") h.fail(WsRequestFailure("x", "UNSUPPORTED", std::nullopt, {}));
  }
  f.loop.runUntilIdle();
  EXPECT_TRUE(refreshing.isComplete());
  EXPECT_TRUE(again.isComplete());
  EXPECT_TRUE(hosts.host("m-local")->loaded);
  EXPECT_EQ(hosts.host("m-local")->revision, std::optional<int64_t>(2));
  EXPECT_EQ(hosts.host("m1")->note, std::optional<std::string>("Update Corvane on machine-m1 to manage its devices."));

  // A push of this computer's daemon.
  f.machines->deviceEvent("m-local", "corvane_devices_changed", {{"status", json::object{{"dials", 2}}}, {"revision", 3}});
  EXPECT_EQ(hosts.host("m-local")->status, (json::object{{"dials", 2}}));

  MachinesFixture viewer;
  viewer.viewer = true;
  viewer.make();
  auto none = viewer.machines->refreshDevices();
  EXPECT_TRUE(none.isComplete());
}

}  // namespace
}  // namespace corvane
