#include "app/core/local_git_project.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "app/core/git_test_support.h"

namespace corvane {
namespace {

namespace json = boost::json;

TEST(ParseWorktrees, BlocksPathsRefsAndUsability) {
  auto entries = parseWorktrees(
      "worktree /src/app\nHEAD abc\nbranch refs/heads/main\n\n"
      "worktree /wt/fix\nHEAD def\nbranch refs/heads/fix\nprunable gitdir file points to non-existent location\n\n"
      "worktree /wt/detached\nHEAD 123\ndetached\n\nHEAD only\n\nworktree /bare\nbare\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, "/src/app");
  EXPECT_EQ(entries[0].ref, "refs/heads/main");
  EXPECT_TRUE(entries[0].usable);
  EXPECT_FALSE(entries[1].usable);
  EXPECT_EQ(entries[2].ref, std::nullopt);
  EXPECT_FALSE(entries[3].usable);
}

struct LocalGitProjectTest : testing::GitFixture {
  LocalGitProjectTest() { repo = dir / "shop"; }
  void run(const std::string& in, std::vector<std::string> args) { ASSERT_EQ(git(in, std::move(args)).code, 0); }
  json::object facts(const std::string& folder, bool refresh = false) {
    return wait(readLocalGitProject(setup, folder, refresh));
  }
  void SetUp() override {
    makeRepo("web/index.html");
    run(repo, {"branch", "corvane/fix-login"});
    run(repo, {"branch", "fix-login"});
    run(repo, {"config", "branch.fix-login.corvane", "created"});
    run(repo, {"branch", "plain"});
  }
  static std::vector<std::string> names(const json::object& f, const char* flag) {
    std::vector<std::string> out;
    for (const auto& b : f.at("branches").as_array()) {
      if (b.as_object().contains(flag)) out.emplace_back(b.at("name").as_string());
    }
    return out;
  }
};

TEST_F(LocalGitProjectTest, TheFactsOfACheckout) {
  json::object f = facts(repo + "/web");
  EXPECT_EQ(f.at("isGit"), true);
  EXPECT_EQ(f.at("root").as_string(), repo);
  EXPECT_EQ(f.at("branch"), "main");
  EXPECT_FALSE(f.contains("mainFolder"));
  EXPECT_FALSE(f.contains("defaultRef"));
  EXPECT_FALSE(f.contains("refreshed"));
  EXPECT_EQ(f.at("branches").as_array().size(), 4u);
  EXPECT_EQ(names(f, "corvane"), (std::vector<std::string>{"corvane/fix-login", "fix-login"}));
  EXPECT_EQ(names(f, "worktree"), std::vector<std::string>{"main"});
}

TEST_F(LocalGitProjectTest, ALinkedWorktreeNamesItsMainCheckout) {
  const std::string linked = dir / "wt-plain";
  run(repo, {"worktree", "add", "-q", "--", linked, "plain"});
  json::object f = facts(linked + "/web");
  EXPECT_EQ(f.at("branch"), "plain");
  EXPECT_EQ(f.at("mainFolder").as_string(), repo + "/web");
  EXPECT_EQ(f.at("mainBranch"), "main");
  // Inside the main checkout there is none, however many worktrees exist.
  EXPECT_FALSE(facts(repo).contains("mainFolder"));
}

TEST_F(LocalGitProjectTest, DetachedRefreshedAndOtherAnswers) {
  run(repo, {"checkout", "-q", "--detach"});
  EXPECT_TRUE(facts(repo).at("branch").is_null());
  // No remotes: a refresh lists every one of them (none).
  EXPECT_EQ(facts(repo, true).at("refreshed"), true);
  EXPECT_EQ(json::serialize(facts("relative/shop")), R"({"error":"INVALID_PATH"})");
  fs.createDirectories(dir / "plain");
  EXPECT_EQ(json::serialize(facts(dir / "plain")), R"({"isGit":false})");
}

}  // namespace
}  // namespace corvane
