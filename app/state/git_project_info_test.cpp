#include "app/state/git_project_info.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace corvane {
namespace {

GitProjectInfo facts(const char* json) { return GitProjectInfo::fromJson(boost::json::parse(json).as_object()); }

const char* kShop = R"({"isGit":true,"branch":"main","defaultRef":"refs/remotes/origin/main","branches":[
  {"ref":"refs/heads/main","name":"main"},
  {"ref":"refs/heads/fix","name":"fix","worktree":"/wt/fix"},
  {"ref":"refs/heads/docs","name":"docs"},
  {"ref":"refs/remotes/origin/main","name":"origin/main","remote":true},
  {"ref":"refs/remotes/origin/feature","name":"origin/feature","remote":true}]})";

TEST(GitProjectInfoTest, ReadsTheReplyAndRefusesWrongTypes) {
  GitProjectInfo shop = facts(kShop);
  EXPECT_TRUE(shop.isGit);
  EXPECT_EQ(shop.branches.size(), 5u);
  EXPECT_EQ(shop.branches[1].worktree, "/wt/fix");
  EXPECT_TRUE(shop.branches[3].remote);
  GitProjectInfo wrong = facts(R"({"isGit":true,"branch":7})");
  EXPECT_FALSE(wrong.isGit);
  EXPECT_EQ(wrong.error, "UNAVAILABLE");
  // Invalid paths and refs are dropped, entries without ref and name skipped.
  GitProjectInfo odd = facts(R"({"isGit":"yes","mainFolder":"relative","defaultRef":"refs/tags/v1",
                                 "branches":[{"ref":"refs/heads/a"},7]})");
  EXPECT_FALSE(odd.isGit);
  EXPECT_EQ(odd.mainFolder, std::nullopt);
  EXPECT_EQ(odd.defaultRef, std::nullopt);
  EXPECT_TRUE(odd.branches.empty());
  EXPECT_TRUE(hasNoCommits(facts(R"({"isGit":true})")));
  EXPECT_FALSE(worktreeByDefault(facts(R"({"isGit":true})")));
  EXPECT_TRUE(worktreeByDefault(shop));
}

TEST(GitProjectInfoTest, FolderRequestsByChoice) {
  const GitProjectInfo shop = facts(kShop);
  struct Case {
    const char* name;
    std::optional<std::string> branchName;
    std::optional<std::string> from;
    bool worktree;
    std::optional<std::string> payload;
  } cases[] = {
      {"default worktree", std::nullopt, std::nullopt, true,
       R"({"projectSource":"worktree","gitSource":"/src/shop","branchRef":"refs/heads/main","branchName":"wild-otter","branchMode":"placeholder"})"},
      {"in place on the current branch", std::nullopt, std::nullopt, false,
       R"({"projectSource":"branch","gitSource":"/src/shop","branchRef":"refs/heads/main"})"},
      {"new branch here", " login ", std::nullopt, false,
       R"({"projectSource":"branch","gitSource":"/src/shop","branchRef":"refs/heads/login","branchName":"login"})"},
      {"a branch with its worktree", std::nullopt, "refs/heads/fix", true,
       R"({"projectSource":"branch","gitSource":"/src/shop","branchRef":"refs/heads/fix"})"},
      {"an existing branch", "docs", std::nullopt, true,
       R"({"projectSource":"worktree","gitSource":"/src/shop","branchRef":"refs/heads/docs","branchName":"docs","branchMode":"existing"})"},
      {"the checked-out branch chosen", "main", std::nullopt, true,
       R"({"projectSource":"worktree","gitSource":"/src/shop","branchName":"main"})"},
      {"a remote branch", std::nullopt, "refs/remotes/origin/feature", true,
       R"({"projectSource":"worktree","gitSource":"/src/shop","branchRef":"refs/remotes/origin/feature","branchName":"feature"})"},
  };
  for (const auto& c : cases) {
    auto request = gitFolderRequest("/src/shop", shop, c.branchName, c.from, "wild-otter", c.worktree);
    std::optional<std::string> payload;
    if (request) payload = boost::json::serialize(request->payload());
    EXPECT_EQ(payload, c.payload) << c.name;
  }
  EXPECT_FALSE(gitFolderRequest("/src/new", facts(R"({"isGit":true})"), std::nullopt, std::nullopt, "x", true));
  // Detached, in place, nothing to start from.
  EXPECT_FALSE(gitFolderRequest("/src/shop", facts(R"({"isGit":true,"branches":[{"ref":"refs/heads/a","name":"a"}]})"),
                                std::nullopt, std::nullopt, "x", false));
}

}  // namespace
}  // namespace corvane
