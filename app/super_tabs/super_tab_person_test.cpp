#include "app/super_tabs/super_tab_person.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

const char* kPerson = R"({"id":"p1","email":"Ann@x.test","role":"owner"})";
const char* kAgent =
    R"({"id":"a1","name":"Ada","machineId":"m1","corvaneId":"k1","contributorId":"p1","configuration":{"engine":"e"}})";
const char* kProject = R"({"id":"pr","name":"P","ownerId":"p1","leadConversationId":"c1"})";

TEST(SuperTabPersonTest, ReaderFailuresByField) {
  expectFailures(kPerson,
                 {{"id", "", "Missing Swarm id."},
                  {"email", "1", "Missing Swarm email."},
                  {"role", "", "Missing Swarm role."},
                  {"generation", "1", "type"},
                  {"username", "[]", "type"},
                  {"avatar", "3", ""},
                  {"status", "\"busy\"", ""},
                  {"name", "4", ""}},
                 [](const auto& o) { SuperTabPerson::fromJson(o); });
  auto p = SuperTabPerson::fromJson(with(with(obj(kPerson), "name", "\"  \""), "timeZone", "\" \""));
  EXPECT_FALSE(p.name);
  EXPECT_FALSE(p.timeZone);
}

TEST(SuperTabPersonTest, AgentReaderFailuresAndDefaults) {
  expectFailures(kAgent,
                 {{"id", "", "Missing Swarm id."},
                  {"name", "", "Missing Swarm name."},
                  {"machineId", "2", "Missing Swarm machineId."},
                  {"corvaneId", "", "Missing Swarm corvaneId."},
                  {"contributorId", "", "Missing Swarm contributorId."},
                  {"configuration", "", "Invalid Swarm response."},
                  {"configuration", "\"c\"", "Invalid Swarm response."},
                  {"displayName", "1", "type"},
                  {"alerting", "\"x\"", "type"},
                  {"myAgent", "\"yes\"", "type"},
                  {"limitedUntil", "5", "type"},
                  {"crew", "5", ""}},
                 [](const auto& o) { SuperTabAgent::fromJson(o); });
  auto swarmBuddy = SuperTabAgent::fromJson(with(obj(kAgent), "buddyScope", "\"swarm\""));
  EXPECT_EQ(swarmBuddy.projectId, "");
  EXPECT_FALSE(swarmBuddy.hasProject);
  auto plain = SuperTabAgent::fromJson(obj(kAgent));
  EXPECT_EQ(plain.projectId, "lead");
  EXPECT_EQ(plain.machineOwnerId, "p1");
  EXPECT_EQ(plain.engine(), "e");
  EXPECT_FALSE(plain.asleep);
  auto asleep = SuperTabAgent::fromJson(with(with(obj(kAgent), "asleep", "{}"), "crew", R"({"role":"","lane":"l"})"));
  EXPECT_TRUE(asleep.asleep);
  EXPECT_FALSE(asleep.asleepSince);
  EXPECT_FALSE(asleep.crewRole);
  EXPECT_EQ(asleep.lane, "l");
  EXPECT_FALSE(SuperTabAgent::fromJson(with(obj(kAgent), "asleep", "null")).asleep);
  EXPECT_EQ(SuperTabAgent::fromJson(with(obj(kAgent), "alerting", R"(["a",2])")).alerting, std::vector<std::string>{"a"});
}

TEST(SuperTabPersonTest, ProjectReaderFailuresAndRights) {
  expectFailures(kProject,
                 {{"id", "", "Missing Swarm id."},
                  {"leadConversationId", "", "Missing Swarm leadConversationId."},
                  {"members", "[3]", "Invalid Swarm response."},
                  {"members", "[{\"id\":3}]", "type"},
                  {"members", "{}", "type"},
                  {"updateMinutes", "\"5\"", "type"},
                  {"repository", "3", ""}},
                 [](const auto& o) { SuperTabProject::fromJson(o); });
  auto p = SuperTabProject::fromJson(with(with(with(obj(kProject), "boardMode", "true"), "canChat", R"(["q"])"),
                                          "decider", "\"d\""));
  EXPECT_EQ(p.skillMode, "orchestration");
  EXPECT_TRUE(p.canSteer("d", false));
  EXPECT_FALSE(p.canSteer("q", false));
  EXPECT_TRUE(p.canChat("q", false));
  EXPECT_FALSE(p.canChat("z", false));
  EXPECT_TRUE(p.canChat("z", true));
}

TEST(SuperTabPersonTest, DefaultUsernames) {
  struct Case {
    const char* email;
    const char* expected;
  };
  const Case cases[] = {
      {"Ann.Lee@x.test", "ann.lee"},
      {"..__a..b++c@x", "a.bc"},
      {"a@x", "a1"},
      {"+++@x", "user"},
      {"", "user"},
      {"abcdefghijklmnopqrstuvwxyz01234.5678@x", "abcdefghijklmnopqrstuvwxyz0123"},
      {"abcdefghijklmnopqrstuvwxyz0123.5678@x", "abcdefghijklmnopqrstuvwxyz0123"},
      {"J\xC3\xB6rg@x", "jrg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(superTabDefaultUsername(c.email), c.expected);
  }
}

TEST(SuperTabPersonTest, UsernamesAreUniqueInTheSwarm) {
  auto person = [](const char* id, const char* email, const char* username) {
    auto o = obj(R"({"role":"owner"})");
    o["id"] = id;
    o["email"] = email;
    if (username) o["username"] = username;
    return SuperTabPerson::fromJson(o);
  };
  auto people = superTabUsernames({person("1", "ann@x", nullptr), person("2", "ann@y", nullptr),
                                   person("3", "z@z", "ann3"), person("4", "ann@z", nullptr)});
  std::vector<std::string> names;
  for (const auto& p : people) names.push_back(p.username);
  EXPECT_EQ(names, (std::vector<std::string>{"ann", "ann2", "ann3", "ann4"}));
}

TEST(SuperTabPersonTest, AvatarAddressRules) {
  SuperTabAvatarHosts hosts{"store.example.test", "static.example.test"};
  struct Case {
    const char* json;
    const char* expected;  // "" for no picture, else the url or preset key
  };
  const Case cases[] = {
      {R"({"kind":"upload","url":"https://store.example.test/any/path.png"})", "https://store.example.test/any/path.png"},
      {R"({"kind":"upload","url":"http://store.example.test/a.png"})", ""},
      {R"({"kind":"upload","url":"https://static.example.test/avatars/p/a.png"})", "https://static.example.test/avatars/p/a.png"},
      {R"({"kind":"upload","url":"https://static.example.test/avatars"})", ""},
      {R"({"kind":"upload","url":"https://static.example.test/avatars/"})", ""},
      {R"({"kind":"upload","url":"https://static.example.test/avatars/../x.png"})", ""},
      {R"({"kind":"upload","url":"https://static.example.test/avatars/./x.png"})", ""},
      {R"({"kind":"upload","url":"https://static.example.test/other/x.png"})", ""},
      {R"({"kind":"upload","url":"https://user@store.example.test/x.png"})", ""},
      {R"({"kind":"upload","url":"https://elsewhere.test/avatars/x.png"})", ""},
      {R"({"kind":"upload","url":"https://elsewhere.test/x.png","key":"fox"})", ""},
      {R"({"kind":"preset","key":"fox"})", "fox"},
      {R"({"kind":"preset","key":"dog"})", ""},
      {R"("fox")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto picture = SuperTabAvatarPicture::fromJson(boost::json::parse(c.json), hosts);
    std::string got;
    if (picture) {
      if (auto* up = std::get_if<SuperTabUploadedAvatar>(&picture->picture)) got = up->url;
      if (auto* preset = std::get_if<SuperTabPresetAvatar>(&picture->picture)) got = preset->key;
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace corvane
