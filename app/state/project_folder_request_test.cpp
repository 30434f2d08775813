#include "app/state/project_folder_request.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "app/core/project_folder.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

const LocalTime kAt{.year = 2025, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 33};
const char* kTask = "Fix the login page for mobile users please now";

TEST(ProjectFolderRequestTest, PayloadsByKindOfRequest) {
  ProjectFolderRequest worktree{.gitSource = "/src/app", .branchRef = "refs/heads/main", .worktree = true,
                                .placeholder = true};
  ProjectFolderRequest inPlace{.gitSource = "/src/app", .branchName = "main", .existingBranch = true};
  ProjectFolderRequest remote{.repositoryUrl = GitHubRepository::parse("owner/app"), .projectName = "ignored"};
  ProjectFolderRequest typed{.projectName = "  My App "};
  struct Case {
    ProjectFolderRequest request;
    const char* json;
  } cases[] = {
      {worktree, R"({"projectSource":"worktree","gitSource":"/src/app","branchRef":"refs/heads/main","branchMode":"placeholder"})"},
      {inPlace, R"({"projectSource":"branch","gitSource":"/src/app","branchName":"main","branchMode":"existing"})"},
      {remote, R"({"projectSource":"remote","repositoryUrl":"https://github.com/owner/app.git"})"},
      {typed, R"({"projectSource":"new","projectName":"My-App"})"},
      {ProjectFolderRequest::generated(kAt, "Claude"),
       R"({"projectSource":"new","projectName":"claude-2025-03-07-09-05","projectNameMode":"suggested"})"},
      {ProjectFolderRequest{}, R"({"projectSource":"new"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(boost::json::serialize(c.request.payload()), c.json);
}

TEST(ProjectFolderRequestTest, AgentNames) {
  EXPECT_EQ(ProjectFolderRequest::generated(kAt, "Claude", {.task = kTask}).agentName(), "Fix the login page for mobile");
  EXPECT_EQ(ProjectFolderRequest{.projectName = " Site "}.agentName(), "Site");
  EXPECT_EQ(ProjectFolderRequest::generated(kAt, "Claude").agentName(), std::nullopt);
  // A task of punctuation names nothing and is not kept.
  auto punctuation = ProjectFolderRequest::generated(kAt, "Claude", {.task = "?!"});
  EXPECT_EQ(punctuation.task, std::nullopt);
  EXPECT_EQ(punctuation.projectName, "claude-2025-03-07-09-05");
}

TEST(ProjectFolderRequestTest, GeneratedNamesFollowOneAnother) {
  auto byTask = ProjectFolderRequest::generated(kAt, "Claude", {.task = kTask});
  EXPECT_EQ(byTask.folderName(), "fix-the-login-page-for-mobile");
  EXPECT_EQ(byTask.nextGeneratedName("fix-the-login-page-for-mobile"), "fix-the-login-page-for-mobile-2");
  EXPECT_EQ(byTask.nextGeneratedName("fix-the-login-page-for-mobile-2"), "fix-the-login-page-for-mobile-3");
  EXPECT_EQ(byTask.nextGeneratedName("something-else-7"), "fix-the-login-page-for-mobile-2");

  auto byLabel = ProjectFolderRequest::generated(kAt, "Claude");
  EXPECT_EQ(byLabel.nextGeneratedName("claude-2025-03-07-09-05"), "claude-2025-03-07-09-05-33");
  EXPECT_EQ(byLabel.nextGeneratedName("claude-2025-03-07-09-05-33"), "claude-2025-03-07-09-05-33-2");
  EXPECT_EQ(byLabel.nextGeneratedName("claude-2025-03-07-09-05-33-2"), "claude-2025-03-07-09-05-33-3");
  EXPECT_EQ(byLabel.availableGeneratedName({"CLAUDE-2025-03-07-09-05", "claude-2025-03-07-09-05-33"}),
            "claude-2025-03-07-09-05-33-2");
  EXPECT_EQ(byTask.withGeneratedName("fix-the-login-page-for-mobile-4").payload().at("projectName"),
            "fix-the-login-page-for-mobile-4");
}

struct PrepareLocalTest : ::testing::Test {
  FakeLoop loop;
  TempDir home;
  FakeEnvironment environment{{{"HOME", home.path()}}};
  LocalProjectPreparation with{.environment = &environment};
  std::string base = home / "corvanes";

  std::string prepared(const ProjectFolderRequest& r, std::string label = "corvane") {
    auto f = r.prepareLocal(with, std::move(label));
    loop.runUntilIdle();
    return f.value();
  }
  std::string failure(const ProjectFolderRequest& r) {
    auto f = r.prepareLocal(with);
    loop.runUntilIdle();
    try {
      f.value();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "prepared";
  }
};

TEST_F(PrepareLocalTest, UnnamedFoldersInOneMinuteGetSecondsThenANumber) {
  const LocalTime now = localTimeOf(loop.clock().wallNow());
  const std::string plain = projectFolderName("Codex", now);
  const std::string seconds = projectFolderName("Codex", now, true);
  EXPECT_EQ(prepared({}, "Codex"), base + "/" + plain);
  EXPECT_EQ(prepared({}, "Codex"), base + "/" + seconds);
  EXPECT_EQ(prepared({}, "Codex"), base + "/" + seconds + "-2");
  EXPECT_TRUE(LocalFileSystem::instance().isDirectory(base + "/" + seconds + "-2"));
}

TEST_F(PrepareLocalTest, ATypedNameThatExistsIsOfferedAndAGeneratedOneMovesOn) {
  LocalFileSystem::instance().createDirectories(base + "/site");
  auto typed = ProjectFolderRequest{.projectName = "site"}.prepareLocal(with);
  loop.runUntilIdle();
  try {
    typed.value();
    ADD_FAILURE() << "prepared an existing folder";
  } catch (const ProjectExistsException& e) {
    EXPECT_STREQ(e.what(), "“site” already exists. Choose it as an existing project.");
    EXPECT_EQ(e.path(), base + "/site");
  }
  auto generated = ProjectFolderRequest::generated(kAt, "Claude", {.task = "site"});
  EXPECT_EQ(prepared(generated), base + "/site-2");
}

TEST_F(PrepareLocalTest, MissingHomeOrMissingStepsFailClearly) {
  environment.unset("HOME");
  EXPECT_EQ(failure({}), "Could not find your home folder. Browse for a folder.");
  environment.set("HOME", "relative/home");
  EXPECT_EQ(failure({}), "Could not find your home folder. Browse for a folder.");
  environment.set("HOME", home.path());
  LocalFileSystem::instance().writeFile(base, "a file where the folder goes");
  EXPECT_EQ(failure({}), "Could not create a project folder. Browse for a folder you can edit.");
}

TEST_F(PrepareLocalTest, GitFoldersAndClonesGoToTheirOwnSteps) {
  std::string askedBase;
  with.prepareGitProject = [&](const ProjectFolderRequest& r, std::string b) {
    askedBase = b;
    return Future<std::string>::ready(*r.gitSource + "/wt");
  };
  with.cloneRepository = [](const GitHubRepository& repo, std::string b) {
    return Future<ClonedProject>::ready(ClonedProject{b + "/" + repo.name, "work"});
  };
  EXPECT_EQ(prepared({.gitSource = "/src/app", .worktree = true}), "/src/app/wt");
  EXPECT_EQ(askedBase, base);
  std::string alias;
  auto cloning = ProjectFolderRequest{.repositoryUrl = GitHubRepository::parse("owner/app")}.prepareLocal(
      with, "corvane", [&](const std::string& a) { alias = a; });
  loop.runUntilIdle();
  EXPECT_EQ(cloning.value(), base + "/app");
  EXPECT_EQ(alias, "work");
}

}  // namespace
}  // namespace corvane
