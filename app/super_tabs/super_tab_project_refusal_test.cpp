#include "app/super_tabs/super_tab_project_refusal.h"

#include <gtest/gtest.h>

#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace json = boost::json;

json::object commandOf(const std::string& type) { return json::object{{"command", json::object{{"type", type}}}}; }

TEST(SuperTabProjectRefusalTest, OnlyTheOldServicesRefusalOfAProject) {
  const std::string old = "Invalid discriminator value at command.type";
  struct Case {
    const char* what;
    std::optional<json::object> body;
    std::string code;
    std::string message;
    bool mapped;
  };
  std::vector<Case> cases = {
      {"the old service", commandOf("project.create"), "VALIDATION_ERROR", old, true},
      {"another command", commandOf("message.send"), "VALIDATION_ERROR", old, false},
      {"another code", commandOf("project.create"), "FORBIDDEN", old, false},
      {"another validation", commandOf("project.create"), "VALIDATION_ERROR", "command.type is too long", false},
      {"no body", std::nullopt, "VALIDATION_ERROR", old, false},
      {"a command that is not an object", json::object{{"command", "project.create"}}, "VALIDATION_ERROR", old, false},
  };
  for (const Case& c : cases) {
    auto failure = superTabTooOldForProjects(c.body, c.code, c.message, 400);
    ASSERT_EQ(failure.has_value(), c.mapped) << c.what;
    if (!failure) continue;
    EXPECT_EQ(failure->code(), "UPDATE_REQUIRED");
    EXPECT_EQ(failure->message(),
              "The Swarm service needs an update before you can create a project. Your draft is saved.");
    EXPECT_EQ(failure->status(), 400);
    EXPECT_FALSE(failure->permanent());
  }
}

TEST(SuperTabProjectRefusalTest, TheCallReportsTheMappedFailure) {
  FakeLoop loop;
  SuperTabCall refusing = [](std::string, std::string, std::optional<json::object>) {
    return Future<json::value>::failed(
        SuperTabFailure("VALIDATION_ERROR", "Invalid discriminator value at command.type", 400));
  };
  SuperTabCall call = superTabWithProjectRefusal(refusing);
  auto project = call("POST", "/v1/super-tabs/t1/commands", commandOf("project.create"));
  auto message = call("POST", "/v1/super-tabs/t1/commands", commandOf("message.send"));
  loop.runUntilIdle();
  auto codeOf = [](const Future<json::value>& f) {
    try {
      f.value();
    } catch (const SuperTabFailure& failure) {
      return failure.code();
    }
    return std::string();
  };
  EXPECT_EQ(codeOf(project), "UPDATE_REQUIRED");
  EXPECT_EQ(codeOf(message), "VALIDATION_ERROR");
}

}  // namespace
}  // namespace corvane
