#include <gtest/gtest.h>

#include "app/api/api_machines.h"
#include "app/api/api_test_support.h"
#include "app/core/state_error.h"
#include "tools/fake_service/fake_service.h"

namespace corvane {
namespace {

namespace json = boost::json;
using fake::ServiceReply;
using testing::settle;

json::object machine(const std::string& id, std::optional<bool> added = std::nullopt, std::string name = "") {
  json::object m;
  m["machineId"] = id;
  if (!name.empty()) m["name"] = name;
  if (added) m["share"] = json::object{{"ownerName", "Ann"}, {"added", *added}};
  return m;
}

std::vector<std::string> idsOf(const std::vector<Machine>& machines) {
  std::vector<std::string> ids;
  for (const auto& m : machines) ids.push_back(m.machineId);
  return ids;
}

// The desktop's client: local mode, reaching the service's API through the
// endpoint the local daemon serves (here the fake service on its port).
struct LocalApi {
  FakeLoop loop;
  fake::FakeService service{fake::FakeService::Options{.requireBearer = false}};
  std::shared_ptr<LocalDaemonTransport> local;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<ApiMachines> machines;

  LocalApi() {
    int port = service.port();
    local = std::make_shared<LocalDaemonTransport>(nullptr, [port] { return std::optional<int>(port); });
    local->refreshTcpBase(kLocalServiceUrl);
    api = std::make_unique<ApiClient>(nullptr, AppConfig{}, local, nullptr, loop.clock());
    machines = std::make_unique<ApiMachines>(*api);
  }
  MachineInventory load() { return settle(loop, machines->machines()).value(); }
  size_t sharesCalls() const { return service.receivedFor("GET", "/api/corvane-shares").size(); }
};

TEST(ApiMachines, SharesBackOffOnTheClock) {
  LocalApi f;
  f.service.setMachines({machine("m1")});
  f.service.script("GET", "/api/corvane-shares", ServiceReply::error(503, "DOWN", "Try later"));
  // Each failure waits longer: 60 s, 120 s, then 300 s for every further one.
  MachineInventory first = f.load();
  EXPECT_TRUE(first.stale);
  EXPECT_TRUE(f.machines->inventoryStale());
  EXPECT_EQ(idsOf(first.machines), std::vector<std::string>{"m1"});
  EXPECT_EQ(f.sharesCalls(), 1u);
  for (Duration wait : {Duration(60s), Duration(120s), Duration(300s), Duration(300s)}) {
    SCOPED_TRACE(std::chrono::duration_cast<seconds>(wait).count());
    size_t before = f.sharesCalls();
    f.loop.advance(wait - 10s);
    f.load();
    EXPECT_EQ(f.sharesCalls(), before) << "called during the back-off";
    f.loop.advance(10s);
    f.load();
    EXPECT_EQ(f.sharesCalls(), before + 1);
  }
  // A success resets the count: the next listing is due 300 s later.
  f.service.clearScripts();
  f.service.setShares({machine("s1", true)});
  f.loop.advance(300s);
  MachineInventory healed = f.load();
  EXPECT_FALSE(healed.stale);
  EXPECT_EQ(idsOf(healed.machines), (std::vector<std::string>{"m1", "s1"}));
  size_t afterSuccess = f.sharesCalls();
  f.loop.advance(299s);
  f.load();
  EXPECT_EQ(f.sharesCalls(), afterSuccess);
  f.loop.advance(1s);
  f.load();
  EXPECT_EQ(f.sharesCalls(), afterSuccess + 1);
}

TEST(ApiMachines, MergesOwnInlineSharedAndListedShares) {
  struct Case {
    const char* name;
    json::array own;
    json::array inlineShared;
    json::array shares;
    std::vector<std::string> listed;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"own machine also listed inline is kept once, as own", {machine("m1", std::nullopt, "Own name")},
       {machine("m1", true, "Shared name")}, {}, {"m1"}, {}},
      {"inline share not added is only offered", {machine("m1")}, {machine("s1", false)}, {}, {"m1"}, {"s1"}},
      {"an offered share also in the listing is listed once", {machine("m1")}, {machine("s1", false)},
       {machine("s1", false), machine("s1", false)}, {"m1", "s1"}, {"s1"}},
      {"added inline share comes before listed shares", {}, {machine("s2", true)},
       {machine("s3", true), machine("s2", true)}, {"s2", "s3"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalApi f;
    f.service.setMachines(c.own, c.inlineShared);
    f.service.setShares(c.shares);
    MachineInventory inventory = f.load();
    EXPECT_EQ(idsOf(inventory.machines), c.listed);
    EXPECT_EQ(idsOf(inventory.offeredShares), c.offered);
    if (!inventory.machines.empty() && inventory.machines[0].machineId == "m1" && !c.inlineShared.empty()) {
      EXPECT_NE(inventory.machines[0].name, "Shared name");
    }
  }
}

TEST(ApiMachines, SharesListingOutcomes) {
  struct Case {
    const char* name;
    std::optional<ServiceReply> sharesReply;
    bool fails;
    bool stale;
  };
  const Case cases[] = {
      {"404 is an empty listing", ServiceReply::error(404, "NOT_FOUND", "x"), false, false},
      {"a text body backs off", ServiceReply::raw(200, "oops"), false, true},
      {"401 fails the call for a new sign-in", ServiceReply::error(401, "UNAUTHORIZED", "Sign in."), true, false},
      {"daemon's stale mark shows through", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalApi f;
    f.service.setMachines({machine("m1")}, {}, !c.sharesReply);
    if (c.sharesReply) f.service.script("GET", "/api/corvane-shares", *c.sharesReply);
    auto inventory = settle(f.loop, f.machines->machines());
    if (c.fails) {
      ASSERT_TRUE(inventory.hasError());
      EXPECT_TRUE(needsSignInAgain(inventory.error()));
      continue;
    }
    EXPECT_EQ(inventory.value().stale, c.stale);
  }
}

TEST(ApiMachines, SharesChangedListsAgainAtOnceUnlessBackingOff) {
  LocalApi f;
  f.load();
  EXPECT_EQ(f.sharesCalls(), 1u);
  f.load();
  EXPECT_EQ(f.sharesCalls(), 1u);
  f.machines->sharesChanged();
  f.load();
  EXPECT_EQ(f.sharesCalls(), 2u);
  f.service.script("GET", "/api/corvane-shares", ServiceReply::error(500, "X", "x"));
  f.machines->sharesChanged();
  f.load();
  EXPECT_EQ(f.sharesCalls(), 3u);
  f.machines->sharesChanged();
  f.load();
  EXPECT_EQ(f.sharesCalls(), 3u) << "the back-off still runs";
}

TEST(ApiMachines, OverlappingLoadsOnlyTheLatestWritesTheCache) {
  LocalApi f;
  auto listing = [](bool stale) {
    return ServiceReply::data(json::object{{"machines", json::array{machine("m1")}}, {"stale", stale}});
  };
  f.service.script("GET", "/api/machines", listing(true).after(300ms));
  f.service.script("GET", "/api/machines", listing(false));
  auto slow = f.machines->machines();
  ASSERT_TRUE(testing::waitUntil(f.loop, [&] { return !f.service.receivedFor("GET", "/api/machines").empty(); }));
  auto fast = f.machines->machines();
  settle(f.loop, fast);
  settle(f.loop, slow);
  EXPECT_FALSE(fast.value().stale);
  EXPECT_TRUE(slow.value().stale);  // its own result...
  EXPECT_FALSE(f.machines->inventoryStale());  // ...but not the cache's
}

TEST(ApiMachines, AccountChangeWhileLoadingFailsTheLoad) {
  LocalApi f;
  f.service.script("GET", "/api/machines",
                   ServiceReply::data(json::object{{"machines", json::array{machine("m1")}}}));
  auto load = f.machines->machines();
  f.machines->resetAccountCache();
  settle(f.loop, load);
  try {
    load.value();
    ADD_FAILURE() << "no failure";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Account changed while loading machines.");
  }
  EXPECT_TRUE(f.service.receivedFor("GET", "/api/corvane-shares").empty());
  EXPECT_FALSE(f.machines->inventoryStale());
}

TEST(ApiMachines, MachineAndAccountEdits) {
  LocalApi f;
  f.service.setMachines({machine("m1", std::nullopt, "Old")});
  EXPECT_EQ(settle(f.loop, f.machines->renameMachine("m1", "Desk")).value(), "Desk");
  EXPECT_EQ(settle(f.loop, f.machines->me()).value()->at("name"), "Ada");
  EXPECT_EQ(settle(f.loop, f.machines->updateMe("Grace")).value()->at("name"), "Grace");
  settle(f.loop, f.machines->deleteMachine("m1")).value();
  auto missing = settle(f.loop, f.machines->deleteMachine("m1"));
  try {
    missing.value();
    ADD_FAILURE();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.message(), "No such machine.");
    EXPECT_EQ(e.statusCode(), 404);
  }
  settle(f.loop, f.machines->deleteMachine("a/../b c")).error();
  auto sent = f.service.received();
  std::vector<std::pair<std::string, bool>> seen;  // path, x-adapter-local
  for (const auto& r : sent) seen.emplace_back(r.method + " " + r.path, r.header("x-adapter-local") == "1");
  const std::vector<std::pair<std::string, bool>> expected = {
      {"PATCH /api/machines/m1", true}, {"GET /api/auth/me", false},         {"PATCH /api/auth/me", true},
      {"DELETE /api/machines/m1", true}, {"DELETE /api/machines/m1", true}, {"DELETE /api/machines/a%2F..%2Fb%20c", true},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(sent[0].json(), json::parse(R"({"name":"Desk"})"));
}

}  // namespace
}  // namespace corvane
