#include "app/core/agent_project.h"

#include <gtest/gtest.h>

#include "app/core/text_test_support.h"

#include <boost/json.hpp>

#include <string>

namespace corvane {
namespace {

namespace json = boost::json;

using corvane::testing::kFace;

std::string describe(const std::optional<AgentProject>& p) {
  if (!p) return "none";
  auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
  return p->name + "|" + p->cwd + "|" + opt(p->root) + "|" + opt(p->remote) + "|" + opt(p->repository) + "|" +
         opt(p->branch) + "|" + (p->worktree ? "wt" : "-") + "|" + (p->branchPending ? "pending" : "-");
}

TEST(AgentProjectTest, ReadsWithPerFieldLimits) {
  struct Case {
    json::value input;
    std::string expected;
  } cases[] = {
      {json::parse(R"({"name":"app","cwd":"/src/app","root":"/src","remote":"github.com/o/app","repository":"o/app",)"
                   R"("branch":"main","worktree":true,"branchPending":true})"),
       "app|/src/app|/src|github.com/o/app|o/app|main|wt|pending"},
      {json::parse(R"({"name":"app","cwd":"/src/app"})"), "app|/src/app|-|-|-|-|-|-"},
      {json::parse(R"({"name":"app","cwd":"/src/app","worktree":"true","branchPending":1})"),
       "app|/src/app|-|-|-|-|-|-"},
      {json::object{{"name", std::string(256, 'n')}, {"cwd", "/x"}}, std::string(256, 'n') + "|/x|-|-|-|-|-|-"},
      {json::object{{"name", std::string(257, 'n')}, {"cwd", "/x"}}, "none"},
      // 255 units and a pair make 257: too long, never cut.
      {json::object{{"name", std::string(255, 'n') + kFace}, {"cwd", "/x"}}, "none"},
      {json::object{{"name", "app"}, {"cwd", "/src\tapp"}}, "none"},
      {json::object{{"name", "app"}, {"cwd", ""}}, "none"},
      {json::object{{"name", "app"}}, "none"},
      {json::object{{"name", 5}, {"cwd", "/x"}}, "none"},
      {json::object{{"name", "app"}, {"cwd", std::string(4096, 'c')}}, "app|" + std::string(4096, 'c') + "|-|-|-|-|-|-"},
      {json::object{{"name", "app"}, {"cwd", std::string(4097, 'c')}}, "none"},
      // A flawed optional field is left out alone.
      {json::object{{"name", "app"},
                    {"cwd", "/x"},
                    {"root", "/x\n"},
                    {"remote", std::string(4097, 'r')},
                    {"repository", ""},
                    {"branch", std::string(257, 'b')}},
       "app|/x|-|-|-|-|-|-"},
      {json::object{{"name", "app"}, {"cwd", "/x"}, {"branch", std::string(256, 'b')}},
       "app|/x|-|-|-|" + std::string(256, 'b') + "|-|-"},
      {json::value("app"), "none"},
      {json::array{}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::serialize(c.input).substr(0, 120));
    EXPECT_EQ(describe(AgentProject::fromJson(c.input)), c.expected);
  }
}

TEST(AgentProjectTest, ShownBranch) {
  struct Case {
    std::optional<std::string> branch;
    bool pending;
    std::optional<std::string> shown;
    bool detached;
  } cases[] = {
      {"main", false, "main", false},
      {"main", true, std::nullopt, false},
      {"Detached 1a2b3c4", false, std::nullopt, true},
      {"Detached-ish", false, "Detached-ish", false},
      {std::nullopt, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch.value_or("(none)"));
    AgentProject p{.name = "app", .cwd = "/x", .root = {}, .remote = {}, .repository = {},
                   .branch = c.branch, .worktree = false, .branchPending = c.pending};
    EXPECT_EQ(p.shownBranch(), c.shown);
    EXPECT_EQ(p.detached(), c.detached);
  }
}

TEST(AgentProjectTest, Label) {
  struct Case {
    std::optional<std::string> repository;
    std::string cwd;
    std::string label;
  } cases[] = {
      {"acme/widgets.git", "/home/ada/w", "widgets"},
      {"git@host:acme/widgets", "/home/ada/w", "widgets"},
      {std::nullopt, "/home/ada/widgets/", "widgets"},
      {"", "C:\\src\\tools", "tools"},
      {".git", "/home/ada/w", ".git"},
  };
  for (const Case& c : cases) {
    AgentProject p{.name = "app", .cwd = c.cwd, .root = {}, .remote = {}, .repository = c.repository,
                   .branch = {}, .worktree = false, .branchPending = false};
    EXPECT_EQ(p.label(), c.label) << c.repository.value_or("(none)") << " " << c.cwd;
  }
}

}  // namespace
}  // namespace corvane
