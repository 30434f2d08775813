#include "app/super_tabs/super_tab_personal_tasks.h"

#include <gtest/gtest.h>

#include "app/super_tabs/super_tab_test_support.h"

namespace corvane {
namespace {

using namespace super_tab_testing;

std::vector<std::string> rowIds(const SuperTabPersonalTasks& tasks) {
  std::vector<std::string> ids;
  for (const auto& row : tasks.rows()) ids.push_back(row->id());
  return ids;
}

TEST(SuperTabPersonalTasksTest, DeltaFailures) {
  struct Case {
    const char* delta;
    std::string failure;
  };
  const Case cases[] = {
      {R"({})", "Update Corvane to read Tasks."},
      {R"({"approvalMode":"manual"})", "Update Corvane to read Tasks."},
      {R"({"approvalMode":"review","upserts":[3]})", "Invalid Swarm response."},
      {R"({"approvalMode":"review","upserts":[{"id":"a","version":1}]})", "Could not read a task summary."},
      {R"({"approvalMode":"review","upserts":[{"id":1,"version":1,"at":1}]})", "Could not read a task summary."},
      {R"({"approvalMode":"review","upserts":{}})", "Invalid Swarm response."},
      {R"({"approvalMode":"review","reset":true,"olderCursor":4})", "Invalid Swarm response."},
      {R"({"approvalMode":"review","removed":[1,"x"]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    SuperTabPersonalTasks tasks;
    EXPECT_EQ(failureOf([&] { tasks.apply(boost::json::parse(c.delta)); }), c.failure);
  }
}

TEST(SuperTabPersonalTasksTest, VersionsRowsAndCursor) {
  SuperTabPersonalTasks tasks;
  EXPECT_FALSE(tasks.apply(boost::json::parse("null")));
  EXPECT_FALSE(tasks.apply(boost::json::parse("[]")));
  EXPECT_FALSE(tasks.loaded());
  EXPECT_TRUE(tasks.apply(boost::json::parse(R"({"approvalMode":"autoApprove"})")));
  EXPECT_FALSE(tasks.apply(boost::json::parse(R"({"approvalMode":"autoApprove"})")));
  EXPECT_TRUE(tasks.apply(boost::json::parse(R"({"approvalMode":"review","reset":true,"olderCursor":"o1","upserts":[
      {"id":"b","version":1,"at":100},{"id":"a","version":1,"at":100},{"id":"c","version":5,"at":200}]})")));
  EXPECT_EQ(rowIds(tasks), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(tasks.olderCursor(), "o1");
  struct Step {
    const char* delta;
    bool changed;
    std::vector<std::string> rows;
  };
  const Step steps[] = {
      {R"({"approvalMode":"review","upserts":[{"id":"c","version":3,"at":1}]})", false, {"c", "a", "b"}},
      {R"({"approvalMode":"review","upserts":[{"id":"c","version":5,"at":1}]})", false, {"c", "a", "b"}},
      {R"({"approvalMode":"review","removed":["c"]})", true, {"a", "b"}},
      {R"({"approvalMode":"review","upserts":[{"id":"c","version":5,"at":300}]})", false, {"a", "b"}},
      {R"({"approvalMode":"review","upserts":[{"id":"c","version":6,"at":300}]})", true, {"c", "a", "b"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.delta);
    EXPECT_EQ(tasks.apply(boost::json::parse(s.delta)), s.changed);
    EXPECT_EQ(rowIds(tasks), s.rows);
  }
  EXPECT_EQ(tasks.olderCursor(), "o1");
  tasks.apply(boost::json::parse(R"({"approvalMode":"review","reset":true})"));
  EXPECT_EQ(tasks.olderCursor(), std::nullopt);
}

TEST(SuperTabPersonalTasksTest, SavedFormRebuildsTheListAndVersionsOnlyRise) {
  SuperTabPersonalTasks tasks;
  tasks.apply(boost::json::parse(R"({"approvalMode":"review","reset":true,"olderCursor":"o","upserts":[
      {"id":"a","version":2,"at":1,"agent":{"id":"g"}},{"id":"b","version":4,"at":2}],"removed":[]})"));
  tasks.apply(boost::json::parse(R"({"approvalMode":"review","removed":["b"]})"));
  SuperTabPersonalTasks copy;
  copy.apply(tasks.toJson());
  EXPECT_EQ(copy.approvalMode(), "review");
  EXPECT_EQ(copy.olderCursor(), "o");
  EXPECT_EQ(rowIds(copy), std::vector<std::string>{"a"});
  EXPECT_EQ(copy.rows()[0]->agentId(), "g");
  copy.restoreVersions(tasks.versions());
  EXPECT_EQ(copy.versions(), tasks.versions());
  copy.restoreVersions(boost::json::parse(R"({"a":1,"b":9})"));
  EXPECT_EQ(copy.versions().at("a").as_int64(), 2);
  EXPECT_EQ(copy.versions().at("b").as_int64(), 9);
  SuperTabPersonalTask bad(obj(R"({"id":"x","at":1,"agent":"g"})"));
  EXPECT_THROW(bad.agent(), SuperTabFormatError);
}

}  // namespace
}  // namespace corvane
