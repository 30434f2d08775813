#include "app/super_tabs/super_tab_parts.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_snapshot.h"
#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;
using boost::json::parse;

const char* kLoad = R"({"format":2,"cursor":"c0","epoch":1,"lastChangedAt":10,
  "head":{"key":"head","version":1,"data":{"id":"s1","name":"Team","ownerId":"p1","version":1,"invitations":[]}},
  "members":[{"key":"p1","version":1,"data":{"id":"p1","email":"a@x","role":"owner"}}],
  "groups":[{"key":"g1","version":3,"changedAt":5,"data":{"id":"g1","title":"T","agentIds":[],"brief":""}}],
  "machines":[{"key":"m1","version":1,"data":{"machineId":"m1","name":"box","observation":1}}],
  "derived":{"mentionsWaiting":2.5,"readMarks":{"g1":9},"unreadMarks":{"g1":12}},"derivedEtag":"e1"})";

SuperTabParts load(std::string_view extra = "{}") {
  auto doc = obj(kLoad);
  for (const auto& e : obj(extra)) doc[e.key()] = e.value();
  return SuperTabParts::firstLoad(doc);
}

boost::json::object answer(std::string_view json) {
  auto o = obj(json);
  if (!o.contains("cursor")) o["cursor"] = "c1";
  return o;
}

TEST(SuperTabPartsTest, FirstLoadFailures) {
  expectFailures(kLoad,
                 {{"format", "1", "Update Corvane to open this Swarm."},
                  {"format", "\"2\"", "Update Corvane to open this Swarm."},
                  {"format", "2.0", ""},
                  {"cursor", "", "Missing Swarm cursor."},
                  {"epoch", "", "Invalid Swarm read."},
                  {"lastChangedAt", "\"x\"", "Invalid Swarm read."},
                  {"head", "", "Invalid Swarm response."},
                  {"head", R"({"key":"head","version":"1","data":{}})", "Invalid Swarm part."},
                  {"head", R"({"key":"head","version":1})", "A Swarm part arrived without data."},
                  {"members", "{}", "Invalid Swarm response."},
                  {"members", "[{\"key\":1,\"version\":1,\"data\":{}}]", "Invalid Swarm part."},
                  {"derived", "3", "Invalid Swarm response."},
                  {"personalTasks", "{}", "Update Corvane to read Tasks."}},
                 [](const auto& o) { SuperTabParts::firstLoad(o); });
}

TEST(SuperTabPartsTest, FirstLoadKindsMarksAndTag) {
  auto p = load(R"({"agents":[{"key":"a","version":1,"data":{"n":1}},{"key":"a","version":4,"data":{"n":2}}],
                    "derivedEtag":""})");
  EXPECT_EQ(p.parts("agents").at("a").at("data").at("n").as_int64(), 2);
  EXPECT_EQ(p.seen().at("agents:a").as_int64(), 4);
  EXPECT_EQ(p.derivedEtag(), std::nullopt);
  EXPECT_EQ(p.readMarks().at("g1").as_int64(), 12);  // an unread mark at first load wins even when higher
  EXPECT_EQ(p.takeLowered(), obj(R"({"g1":12})"));
  EXPECT_TRUE(p.takeLowered().empty());
  auto saved = p.toJson();
  EXPECT_FALSE(saved.at("load").as_object().contains("derivedEtag"));
  EXPECT_FALSE(saved.contains("personalTaskVersions"));
  EXPECT_EQ(saved.at("load").at("progress"), boost::json::array());
  EXPECT_FALSE(saved.at("load").at("derived").as_object().contains("readMarks"));
}

TEST(SuperTabPartsTest, ApplyEdgeCases) {
  struct Case {
    const char* name;
    const char* answer;
    bool changed;
    bool marksOnly;
    bool machinesOnly;
    std::function<void(SuperTabParts&)> check;
  };
  const Case cases[] = {
      {"nothing new still moves the cursor", R"({"derivedUnchanged":true,"derivedEtag":"e1","epoch":4})", false, false,
       false, [](SuperTabParts& p) {
         EXPECT_EQ(p.cursor(), "c1");
         EXPECT_EQ(p.epoch(), 4);
         EXPECT_EQ(p.lastChangedAt(), 10);
       }},
      {"equal version is skipped",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g1","version":3,"data":{"id":"x"}}]})", false,
       false, false, [](SuperTabParts& p) { EXPECT_EQ(p.parts("groups").at("g1").at("data").at("id"), "g1"); }},
      {"lower version is skipped",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","members":[{"key":"p1","version":0,"deleted":true}]})", false,
       false, false, [](SuperTabParts& p) { EXPECT_TRUE(p.parts("members").contains("p1")); }},
      {"deletion drops the group and its marks",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g1","version":4,"deleted":true}]})", true,
       false, false, [](SuperTabParts& p) {
         EXPECT_FALSE(p.holdsGroup("g1"));
         EXPECT_FALSE(p.readMarks().contains("g1"));
         EXPECT_EQ(p.seen().at("groups:g1").as_int64(), 4);
       }},
      {"dormant keeps content and becomes stale",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g1","version":4,"dormant":true,"changedAt":7}]})",
       true, false, false, [](SuperTabParts& p) {
         EXPECT_FALSE(p.parts("groups").contains("g1"));
         EXPECT_TRUE(p.dormant().at("g1").at("data").at("dormant").as_bool());
         EXPECT_EQ(p.dormant().at("g1").at("version").as_int64(), 4);
         EXPECT_EQ(p.groupChangedAt("g1"), 7);
         EXPECT_EQ(p.staleGroups(), std::vector<std::string>{"g1"});
         EXPECT_EQ(p.readMarks().at("g1").as_int64(), 12);
       }},
      {"dormant never held stores nothing",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g9","version":2,"dormant":true}]})", true,
       false, false, [](SuperTabParts& p) {
         EXPECT_FALSE(p.holdsGroup("g9"));
         EXPECT_EQ(p.seen().at("groups:g9").as_int64(), 2);
       }},
      {"marks only", R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"readMarks":{"g1":20}}})", true, true,
       false, [](SuperTabParts& p) { EXPECT_EQ(p.readMarks().at("g1").as_int64(), 20); }},
      {"unread marks only lower",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"unreadMarks":{"g1":15,"g2":0}}})", false, false,
       false, [](SuperTabParts& p) { EXPECT_EQ(p.readMarks().at("g1").as_int64(), 12); }},
      {"unread mark lowers", R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"unreadMarks":{"g1":5}}})", true,
       true, false, [](SuperTabParts& p) {
         EXPECT_EQ(p.readMarks().at("g1").as_int64(), 5);
         p.takeLowered();  // first load's
       }},
      {"chat settings", R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"chatSettings":{"g1":"muted","g2":"loud","g3":4}}})",
       true, true, false, [](SuperTabParts& p) { EXPECT_EQ(p.chatSettings(), obj(R"({"g1":"muted"})")); }},
      {"machine observation only",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","machines":[{"key":"m1","version":2,"data":{"machineId":"m1","name":"box","observation":2,"lent":true}}]})",
       true, false, true, nullptr},
      {"machine observation with a mark",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"readMarks":{"g1":30}},"machines":[{"key":"m1","version":2,"data":{"machineId":"m1","name":"box","observation":2}}]})",
       true, false, false, nullptr},
      {"machine renamed",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","machines":[{"key":"m1","version":2,"data":{"machineId":"m1","name":"new"}}]})",
       true, false, false, nullptr},
      {"summary machines only", R"({"derived":{"mentionsWaiting":2.5,"machines":{"m1":{"up":true}}},"derivedEtag":"e2"})",
       true, false, true, [](SuperTabParts& p) {
         EXPECT_EQ(p.derivedEtag(), "e2");
         EXPECT_EQ(p.machines()[0].at("up"), true);
       }},
      {"no summary empties it", R"({})", true, false, false,
       [](SuperTabParts& p) {
         EXPECT_TRUE(p.derived().empty());
         EXPECT_EQ(p.derivedEtag(), std::nullopt);
       }},
      {"unchanged summary still takes marks",
       R"({"derivedUnchanged":true,"derivedEtag":"e1","derived":{"mentionsWaiting":9,"threadMarks":{"g1":{"t":3}}}})",
       true, true, false, [](SuperTabParts& p) {
         EXPECT_EQ(p.derived().at("mentionsWaiting"), 2.5);
         EXPECT_EQ(p.threadMarks().at("g1").at("t").as_int64(), 3);
       }},
      {"newer head", R"({"derivedUnchanged":true,"derivedEtag":"e1","head":{"key":"head","version":2,"data":{"id":"s1"}}})",
       true, false, false, [](SuperTabParts& p) { EXPECT_FALSE(p.head().at("data").as_object().contains("name")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = load();
    p.takeLowered();
    auto change = p.apply(answer(c.answer));
    EXPECT_EQ(change.changed, c.changed);
    EXPECT_EQ(change.marksOnly, c.marksOnly);
    EXPECT_EQ(change.machinesOnly, c.machinesOnly);
    if (c.check) c.check(p);
  }
}

TEST(SuperTabPartsTest, ApplyFailures) {
  struct Case {
    const char* answer;
    std::string failure;
  };
  const Case cases[] = {
      {R"({"derivedUnchanged":true})", "A Swarm read left out a summary this reader does not hold."},
      {R"({"derivedUnchanged":true,"derivedEtag":"other"})", "A Swarm read left out a summary this reader does not hold."},
      {R"({"groups":[{"key":"g2","version":1}]})", "A Swarm part arrived without data."},
      {R"({"groups":[5]})", "Invalid Swarm response."},
      {R"({"groups":[{"key":"g2"}]})", "Invalid Swarm part."},
      {R"({"cursor":null})", "Missing Swarm cursor."},
      {R"({"epoch":"2"})", "Invalid Swarm read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto p = load();
    auto a = obj(c.answer);
    if (!a.contains("cursor")) a["cursor"] = "c1";
    if (a.at("cursor").is_null()) a.erase("cursor");
    EXPECT_EQ(failureOf([&] { p.apply(a); }), c.failure);
  }
}

TEST(SuperTabPartsTest, GroupsReadOnTheirOwn) {
  auto p = load();
  p.apply(answer(R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g1","version":4,"dormant":true}]})"));
  // The stale group is taken again at the version already seen.
  auto taken = p.addDormant(parse(R"([{"key":"g1","version":4,"data":{"id":"g1","dormant":true,"title":"new"}}])"));
  EXPECT_TRUE(taken.changed);
  EXPECT_TRUE(p.staleGroups().empty());
  EXPECT_EQ(p.dormant().at("g1").at("data").at("title"), "new");
  // Not stale any more: the same version is skipped.
  EXPECT_FALSE(p.addDormant(parse(R"([{"key":"g1","version":4,"data":{"id":"g1"}}])")).changed);
  // Newer and no longer dormant: back to the live groups.
  EXPECT_TRUE(p.addDormant(parse(R"([{"key":"g1","version":5,"data":{"id":"g1"}}])")).changed);
  EXPECT_TRUE(p.parts("groups").contains("g1"));
  EXPECT_FALSE(p.dormant().contains("g1"));
  EXPECT_THROW(p.addDormant(parse(R"([{"key":"g1","version":6}])")), SuperTabFormatError);
}

TEST(SuperTabPartsTest, ADormantGroupNeverHeldCanStillBeLoadedAtItsVersion) {
  auto p = load();
  p.apply(answer(R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g9","version":2,"dormant":true}]})"));
  EXPECT_TRUE(p.addDormant(parse(R"([{"key":"g9","version":2,"data":{"id":"g9","dormant":true}}])")).changed);
  EXPECT_TRUE(p.holdsGroup("g9"));
  EXPECT_EQ(p.seen().at("groups:g9").as_int64(), 2);
}

TEST(SuperTabPartsTest, StateDocument) {
  auto p = load(R"({"members":[{"key":"p1","version":1,"data":{"id":"p1","email":"a@x","role":"owner","avatar":{"kind":"upload","url":"old"}}}],
    "agents":[{"key":"a1","version":1,"data":{"id":"a1","workDecision":"keep","role":"r","avatar":{"kind":"upload"}}}],
    "starts":[{"key":"s","version":1,"data":{"id":"s"}}],"progress":[{"key":"x","version":1,"data":{}}],
    "derived":{"avatars":{"person:p1":"new","agent:a1":"agentPic"},"agents":{"a1":{"workDecision":null,"role":null}},
               "teamAccounts":false,"swarmBuddy":true,"threadSessions":"yes","pulse":[],"mentionsWaiting":3.9}})");
  auto s = p.state();
  EXPECT_EQ(s.at("format"), 2);
  EXPECT_EQ(s.at("name"), "Team");
  EXPECT_EQ(s.at("people").at(0).at("avatar").at("url"), "new");
  EXPECT_EQ(s.at("agents").at(0).at("workDecision"), "keep");
  EXPECT_TRUE(s.at("agents").at(0).at("role").is_null());
  EXPECT_EQ(s.at("agents").at(0).at("avatar").at("url"), "agentPic");
  EXPECT_EQ(s.at("conversations").as_array().size(), 1u);
  EXPECT_EQ(s.at("starts").as_array().size(), 1u);
  EXPECT_EQ(s.at("teamAccounts"), false);
  EXPECT_EQ(s.at("swarmBuddy"), true);
  EXPECT_FALSE(s.contains("threadSessions"));
  EXPECT_FALSE(s.contains("pulse"));
  EXPECT_EQ(s.at("mentionsWaiting"), 3);
  EXPECT_FALSE(s.contains("readMarks"));  // none held
}

TEST(SuperTabPartsTest, AMarkLoweredToZeroSurvivesTheSavedForm) {
  auto p = load(R"({"derived":{"readMarks":{"g1":9}}})");
  p.apply(answer(R"({"derived":{"unreadMarks":{"g1":0},"threadMarks":{"g1":{"t":0}}}})"));
  ASSERT_EQ(p.readMarks().at("g1"), 0);
  EXPECT_TRUE(p.threadMarks().empty());  // a thread mark of 0 makes no entry
  auto back = SuperTabParts::fromJson(p.toJson());
  EXPECT_EQ(back.readMarks(), p.readMarks());
  EXPECT_EQ(back.state(), p.state());
}

TEST(SuperTabPartsTest, SavedFormRoundTripAndDrawnOnly) {
  auto p = load(R"({"starts":[{"key":"s","version":1,"data":{}}],"progress":[{"key":"x","version":1,"data":{}}],
                    "personalTasks":{"approvalMode":"review","upserts":[{"id":"t","version":2,"at":1}]}})");
  p.apply(answer(R"({"derivedUnchanged":true,"derivedEtag":"e1","groups":[{"key":"g1","version":4,"dormant":true}],
                     "derived":{"threadMarks":{"g1":{"t":3}},"chatSettings":{"g1":"all"}}})"));
  auto saved = p.toJson();
  auto back = SuperTabParts::fromJson(saved);
  EXPECT_EQ(back.cursor(), p.cursor());
  EXPECT_EQ(back.epoch(), p.epoch());
  EXPECT_EQ(back.derivedEtag(), p.derivedEtag());
  EXPECT_EQ(back.head(), p.head());
  for (const char* kind : SuperTabParts::kinds()) EXPECT_EQ(back.parts(kind), p.parts(kind)) << kind;
  EXPECT_EQ(back.dormant(), p.dormant());
  EXPECT_EQ(back.staleGroups(), p.staleGroups());
  EXPECT_EQ(back.seen(), p.seen());
  EXPECT_EQ(back.readMarks(), p.readMarks());
  EXPECT_EQ(back.threadMarks(), p.threadMarks());
  EXPECT_EQ(back.chatSettings(), p.chatSettings());
  EXPECT_EQ(back.personalTasks().versions(), p.personalTasks().versions());
  EXPECT_TRUE(back.takeLowered().empty());
  EXPECT_EQ(back.toJson(), saved);

  auto drawn = SuperTabParts::drawnOnly(saved);
  EXPECT_TRUE(drawn.at("load").at("starts").as_array().empty());
  EXPECT_TRUE(drawn.at("load").at("progress").as_array().empty());
  EXPECT_TRUE(drawn.at("seen").as_object().contains("head"));
  EXPECT_TRUE(drawn.at("seen").as_object().contains("groups:g1"));
  EXPECT_FALSE(drawn.at("seen").as_object().contains("starts:s"));
  EXPECT_FALSE(drawn.at("seen").as_object().contains("progress:x"));
  auto restored = SuperTabParts::fromJson(drawn);
  EXPECT_TRUE(restored.parts("starts").empty());
}

TEST(SuperTabPartsTest, ChangesQueryPassesTheWhitelistCharacterSet) {
  struct Case {
    const char* cursor;
    const char* expected;
  };
  const Case cases[] = {
      {"abc_DEF-123", "cursor=abc_DEF-123&derivedEtag=e1"},
      {"1.5 ~x+/", "cursor=1%2E5%20%7Ex%2B%2F&derivedEtag=e1"},
      {"caf\xC3\xA9", "cursor=caf%C3%A9&derivedEtag=e1"},
  };
  for (const Case& c : cases) {
    auto doc = obj(kLoad);
    doc["cursor"] = c.cursor;
    EXPECT_EQ(SuperTabParts::firstLoad(doc).changesQuery(), c.expected);
  }
}

TEST(SuperTabPartsTest, ReadMarksByHand) {
  auto p = load();
  EXPECT_FALSE(p.raiseReadMark("new", 0));
  EXPECT_TRUE(p.raiseReadMark("new", 1));
  p.lowerReadMark("other", 8);
  EXPECT_EQ(p.readMarks().at("other").as_int64(), 8);
  p.lowerReadMark("other", 9);
  EXPECT_EQ(p.readMarks().at("other").as_int64(), 8);
}

TEST(SuperTabPartsTest, StateReadsAsASnapshot) {
  auto snapshot = SuperTabSnapshot::fromJson(load().state());
  EXPECT_EQ(snapshot.id, "s1");
  EXPECT_EQ(snapshot.people.size(), 1u);
  EXPECT_TRUE(snapshot.conversation("g1"));
  EXPECT_EQ(snapshot.readMarks.at("g1"), 12);
  EXPECT_EQ(snapshot.mentionsWaiting, 2);
}

}  // namespace
}  // namespace corvane
