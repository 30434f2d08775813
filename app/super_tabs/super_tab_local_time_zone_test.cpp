#include "app/super_tabs/super_tab_local_time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_swarm_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace super_tab_testing;
namespace json = boost::json;

TEST(SuperTabTimeZoneTest, LookupAnswers) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t length;  // returned
    int32_t status;
    std::optional<std::string> zone;
  };
  const Case cases[] = {
      {"a zone", u"Europe/Berlin", 13, 0, "Europe/Berlin"},
      {"a warning status", u"Europe/Berlin", 13, -124, "Europe/Berlin"},
      {"a failure status", u"Europe/Berlin", 13, 1, std::nullopt},
      {"empty", u"", 0, 0, std::nullopt},
      {"too long", u"x", 129, 0, std::nullopt},
      {"negative", u"x", -1, 0, std::nullopt},
      {"full buffer", std::u16string(128, u'a'), 128, 0, std::string(128, 'a')},
      {"white space only", u"  ", 2, 0, std::nullopt},
      {"padded", u" UTC\n", 5, 0, "UTC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto zone = superTabTimeZoneFrom([&](char16_t* buffer, int32_t capacity, int32_t* status) {
      EXPECT_EQ(capacity, 128);
      std::memcpy(buffer, c.text.data(), std::min<size_t>(c.text.size(), size_t(capacity)) * sizeof(char16_t));
      *status = c.status;
      return c.length;
    });
    EXPECT_EQ(zone, c.zone);
  }
  EXPECT_EQ(superTabTimeZoneFrom([](char16_t*, int32_t, int32_t*) -> int32_t { throw std::runtime_error("no ICU"); }),
            std::nullopt);
}

TEST(SuperTabTimeZoneTest, TheComputerHasAZone) {
  auto zone = superTabLocalTimeZone();
  ASSERT_TRUE(zone);
  EXPECT_FALSE(zone->empty());
}

class ControllerWatchTest : public ::testing::Test {
 protected:
  FakeLoop loop;
  ScriptedSwarm swarm;
  std::unique_ptr<SuperTabController> controller;
  std::optional<std::string> zone = "Europe/Berlin";
  int notified = 0;

  void start(json::object parts) {
    swarm.answer("/api/super-tabs/t1/parts", parts);
    swarm.answer("/api/super-tabs/t1/changes", json::object{{"cursor", "c1"}});
    swarm.answer("/api/super-tabs/t1/commands", json::object{});
    SuperTabControllerHooks hooks;
    hooks.call = swarm.call();
    hooks.localTimeZone = [this] { return zone; };
    controller = std::make_unique<SuperTabController>("t1", "p1", json::object{}, std::move(hooks), loop);
    controller->addListener([this] { ++notified; });
    controller->start();
    loop.runUntilIdle();
  }
  std::vector<json::value> zonesPosted() {
    std::vector<json::value> out;
    for (const auto& c : swarm.calls) {
      if (c.path == "/api/super-tabs/t1/commands") out.push_back(c.body->at("command"));
    }
    return out;
  }
};

TEST_F(ControllerWatchTest, ReportsAnotherTimeZoneOnce) {
  json::object parts = partsDocument("t1", {"lead"}, "c0", 10, {{"p1", "owner"}});
  start(parts);
  auto posted = zonesPosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], json::parse(R"({"type":"member.timeZone","timeZone":"Europe/Berlin"})"));
  auto command = std::find_if(swarm.calls.begin(), swarm.calls.end(),
                              [](const auto& c) { return c.path == "/api/super-tabs/t1/commands"; });
  ASSERT_NE(command, swarm.calls.end());
  EXPECT_EQ(command->body->at("operationId").as_string().size(), 32u);
  // The record still shows no zone: the same zone is not told again.
  swarm.replies.erase("/api/super-tabs/t1/changes");
  swarm.answer("/api/super-tabs/t1/changes",
               json::object{{"cursor", "c2"}, {"groups", json::array{groupPart("lead", 2)}}});
  loop.advance(3s);
  EXPECT_EQ(zonesPosted().size(), 1u);
}

TEST_F(ControllerWatchTest, NoReportWhenTheRecordAgrees) {
  json::object parts = partsDocument("t1", {"lead"}, "c0", 10);
  json::object me = memberPart("p1", "owner");
  me["data"].as_object()["timeZone"] = "Europe/Berlin";
  parts["members"] = json::array{me};
  start(parts);
  EXPECT_TRUE(zonesPosted().empty());
}

TEST_F(ControllerWatchTest, MachinesTurnSilent35sAfterTheirLastReport) {
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(loop.clock().wallNow().time_since_epoch()).count();
  zone.reset();
  json::object parts = partsDocument("t1", {"lead"});
  parts["machines"] = json::array{
      json::object{{"key", "m1"}, {"version", 1}, {"data", {{"machineId", "m1"}, {"observation", {{"receivedAt", now - 5000}}}}}},
      json::object{{"key", "m2"}, {"version", 1}, {"data", {{"machineId", "m2"}}}}};
  start(parts);
  ASSERT_TRUE(controller->silentMachines());
  EXPECT_EQ(*controller->silentMachines(), std::set<std::string>{"m2"});
  int before = notified;
  loop.advance(29s);
  EXPECT_EQ(*controller->silentMachines(), std::set<std::string>{"m2"});
  loop.advance(1s);
  EXPECT_EQ(*controller->silentMachines(), (std::set<std::string>{"m1", "m2"}));
  EXPECT_GT(notified, before);
}

}  // namespace
}  // namespace corvane
