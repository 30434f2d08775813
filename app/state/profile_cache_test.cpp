#include "app/state/profile_cache.h"

#include <gtest/gtest.h>

#include "app/state/state_test_support.h"

namespace corvane {
namespace {

using namespace state_test;

TEST(CurrentUserProfile, FromMeReadsTheReplyStrictly) {
  struct Case {
    const char* reply;
    std::optional<CurrentUserProfile> expected;
    const char* error;
  } cases[] = {
      {R"({"user": {"id": "u1", "email": " ada@example.test ", "name": " Ada "}, "avatarUrl": " https://a/p.png "})",
       CurrentUserProfile{"u1", "Ada", "ada@example.test", "https://a/p.png"}, ""},
      {R"({"user": {"email": "a@b", "name": "   "}})", CurrentUserProfile{std::nullopt, std::nullopt, "a@b", std::nullopt},
       ""},
      {R"({"user": {"email": "a@b", "avatarUrl": "https://inside"}})",
       CurrentUserProfile{std::nullopt, std::nullopt, "a@b", std::nullopt}, ""},
      {R"({"user": {"email": "a@b", "id": 7}})", CurrentUserProfile{std::nullopt, std::nullopt, "a@b", std::nullopt}, ""},
      {R"({"user": {"email": "   "}})", std::nullopt, "missing user email"},
      {R"({"user": {"email": 3}})", std::nullopt, "missing user email"},
      {R"({"user": "ada"})", std::nullopt, "missing user profile"},
      {R"([])", std::nullopt, "missing user profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    if (c.expected) {
      EXPECT_EQ(CurrentUserProfile::fromMe(boost::json::parse(c.reply)), *c.expected);
    } else {
      try {
        CurrentUserProfile::fromMe(boost::json::parse(c.reply));
        ADD_FAILURE() << "no error";
      } catch (const ProfileFormatError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
  }
}

TEST(ProfileCache, KeptDocumentsAreReadStrictly) {
  struct Case {
    const char* document;
    bool used;
  } cases[] = {
      {R"({"machineId":"m1","id":"u1","email":"a@b","name":"Ada","avatarUrl":null})", true},
      {R"({"machineId":"m1","id":"u1","email":"a@b","name":null,"avatarUrl":null})", true},
      {R"({"machineId":"m1","id":"u1","email":"a@b","name":3,"avatarUrl":null})", false},
      {R"({"machineId":"","id":"u1","email":"a@b","name":null,"avatarUrl":null})", false},
      {R"({"machineId":"m1","email":"a@b"})", false},
      {R"(not json)", false},
      {R"([1])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    FakeLoop loop;
    MemoryStore store;
    store.values[kSignedInProfileKey] = c.document;
    ProfileCache cache(store);
    auto kept = cache.readKept();
    loop.runUntilIdle();
    EXPECT_EQ(kept.value().has_value(), c.used);
  }
}

TEST(ProfileCache, WritesKeepTheOrderOfTheDocumentAndRunInCallOrder) {
  FakeLoop loop;
  MemoryStore store;
  ProfileCache cache(store);
  cache.write("m1", profile("u1")).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(store.values[kSignedInProfileKey],
            R"({"machineId":"m1","id":"u1","email":"ada@example.test","name":"Ada","avatarUrl":null})");
  auto forMachine = cache.read("m1");
  auto forOther = cache.read("m2");
  loop.runUntilIdle();
  EXPECT_EQ(forMachine.value(), profile("u1"));
  EXPECT_FALSE(forOther.value());

  // A clear issued after a write wins; a profile without an id is not kept.
  cache.write("m1", profile("u2")).ignore();
  cache.clear().ignore();
  loop.runUntilIdle();
  EXPECT_EQ(store.values.count(kSignedInProfileKey), 0u);
  CurrentUserProfile anonymous = profile("u3");
  anonymous.id.reset();
  cache.write("m1", anonymous).ignore();
  loop.runUntilIdle();
  EXPECT_EQ(store.values.count(kSignedInProfileKey), 0u);
}

TEST(AppNotifierProfile, TheServicesProfileIsKeptForTheConfirmedMachine) {
  StateFixture f;
  f.service->replies["/api/auth/me"] =
      R"({"success":true,"data":{"user":{"id":"u1","email":"ada@example.test","name":"Ada"}}})";
  AppNotifier& app = f.started();
  ASSERT_TRUE(app.currentUser());
  EXPECT_EQ(app.currentUser()->id, "u1");
  EXPECT_TRUE(app.profileRead());
  EXPECT_EQ(f.document.values[kSignedInProfileKey],
            R"({"machineId":"machine-1","id":"u1","email":"ada@example.test","name":"Ada","avatarUrl":null})");
}

TEST(AppNotifierProfile, AStatusWithAnotherMachineIdClearsTheKeptProfile) {
  StateFixture f;
  f.keep("machine-9", profile("u1"));
  f.keptFile = false;
  AppNotifier& app = f.started();
  EXPECT_FALSE(app.currentUser());
  EXPECT_EQ(f.document.values.count(kSignedInProfileKey), 0u);
}

TEST(AppNotifierProfile, RenamingAnswersTheTextToShow) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string answer;
  } cases[] = {
      {"renamed", 200, R"({"success":true,"data":{"user":{"id":"u1","email":"a@b","name":"Grace"}}})", ""},
      {"older service", 404, R"({"success":false,"error":{"code":"NOT_FOUND","message":"nope"}})",
       "Update Corvane to change your name."},
      {"refused", 400, R"({"success":false,"error":{"code":"BAD","message":"Name too long."}})", "Name too long."},
      {"not a profile", 200, R"({"success":true,"data":{"user":{}}})", "Your name was not saved. Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateFixture f;
    AppNotifier& app = f.started();
    // The rename goes through the state object's own client.
    f.service->replies["/api/auth/me"] = c.body;
    f.service->status = c.status;
    auto answer = app.setAccountName("Grace");
    f.loop.runUntilIdle();
    EXPECT_EQ(answer.value(), c.answer);
    if (c.answer.empty()) {
      ASSERT_TRUE(app.currentUser());
      EXPECT_EQ(app.currentUser()->name, "Grace");
    }
  }
}

}  // namespace
}  // namespace corvane
