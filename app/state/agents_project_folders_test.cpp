#include <gtest/gtest.h>

#include "app/core/project_folder.h"
#include "app/state/agents_loopback_test_support.h"

namespace corvane {
namespace {

using testing::AgentsLoopbackFixture;
using testing::agentJson;
using Refusal = fake::FakeAgentHost::Refusal;

const LocalTime kAt{.year = 2025, .month = 3, .day = 7, .hour = 9, .minute = 5, .second = 33};

class ProjectFolderCreationTest : public AgentsLoopbackFixture {
 protected:
  Future<std::optional<std::string>> start(std::shared_ptr<AgentCreationAttempt> attempt, ProjectFolderRequest request) {
    return agents().createAgent(
        {.machineId = "machine-1", .engine = "claude", .attempt = attempt, .projectFolder = std::move(request)});
  }
  ProjectFolderRequest generated() { return ProjectFolderRequest::generated(kAt, "Claude", {.task = "Fix the login page"}); }
  // An attempt whose create request got no answer and was given up on.
  std::shared_ptr<AgentCreationAttempt> unansweredAttempt() {
    host.script("agent_create", fake::FakeAgentHost::Silence{});
    auto attempt = std::make_shared<AgentCreationAttempt>();
    auto first = start(attempt, generated());
    settle();
    loop.advance(std::chrono::seconds(21));
    await(first);
    return attempt;
  }
  void makeLocal() {
    machines.table["machine-1"].thisComputer = true;
    machines.table["machine-1"].localEndpoint = true;
  }
  TempDir home;
  FakeEnvironment environment{{{"HOME", home.path()}}};
};

TEST_F(ProjectFolderCreationTest, AnExistingRemoteFolderIsRetriedUnderTheNextGeneratedName) {
  host.script("agent_create", Refusal{"PROJECT_EXISTS", ""});
  auto attempt = std::make_shared<AgentCreationAttempt>();
  const std::string firstId = attempt->creationId;
  EXPECT_EQ(await(start(attempt, generated())), std::nullopt);
  auto creates = host.requests("agent_create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].at("projectName"), "fix-the-login-page");
  EXPECT_EQ(creates[0].at("projectNameMode"), "suggested");
  EXPECT_EQ(creates[1].at("projectName"), "fix-the-login-page-2");
  EXPECT_EQ(creates[0].at("creationId").as_string(), firstId);
  EXPECT_NE(creates[1].at("creationId"), creates[0].at("creationId"));
  EXPECT_EQ(attempt->generatedRetries, 1);
  EXPECT_TRUE(attempt->completed);
}

TEST_F(ProjectFolderCreationTest, AFailedStateOfAnExistingFolderIsRetriedToo) {
  auto attempt = unansweredAttempt();
  ASSERT_TRUE(attempt->submitted);
  host.script("agent_create_status", json::object{{"creationId", attempt->creationId},
                                                  {"state", "failed"},
                                                  {"failure", json::object{{"code", "PROJECT_EXISTS"}}}});
  EXPECT_EQ(await(start(attempt, generated())), std::nullopt);
  auto creates = host.requests("agent_create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1].at("projectName"), "fix-the-login-page-2");

  // A folder the daemon already prepared is not renamed.
  auto prepared = unansweredAttempt();
  host.script("agent_create_status", json::object{{"creationId", prepared->creationId},
                                                  {"state", "failed"},
                                                  {"preparedFolder", "/srv/fix-the-login-page"},
                                                  {"failure", json::object{{"code", "PROJECT_EXISTS"}}}});
  EXPECT_EQ(await(start(prepared, generated())), "Could not prepare the project folder on Build box.");
  EXPECT_EQ(prepared->preparedFolder, "/srv/fix-the-login-page");
}

TEST_F(ProjectFolderCreationTest, RetriesEndAfterSixtyFour) {
  for (int i = 0; i < 65; ++i) host.script("agent_create", Refusal{"PROJECT_EXISTS", ""});
  auto attempt = std::make_shared<AgentCreationAttempt>();
  EXPECT_EQ(await(start(attempt, generated())), "Could not prepare the project folder on Build box.");
  EXPECT_EQ(host.requests("agent_create").size(), 65u);
  EXPECT_EQ(host.requests("agent_create").back().at("projectName"), "fix-the-login-page-65");
  EXPECT_TRUE(attempt->completed);
}

TEST_F(ProjectFolderCreationTest, ATypedNameIsNotRetried) {
  host.script("agent_create", Refusal{"PROJECT_EXISTS", "shop exists"});
  auto attempt = std::make_shared<AgentCreationAttempt>();
  EXPECT_EQ(await(start(attempt, ProjectFolderRequest{.projectName = "shop"})), "shop exists");
  EXPECT_EQ(host.requests("agent_create").size(), 1u);
}

TEST_F(ProjectFolderCreationTest, OnThisComputerTheFolderIsPreparedHereFirst) {
  makeLocal();
  agents().localPreparation.environment = &environment;
  auto attempt = std::make_shared<AgentCreationAttempt>();
  EXPECT_EQ(await(start(attempt, generated())), std::nullopt);
  const std::string folder = home / "corvanes/fix-the-login-page";
  EXPECT_TRUE(LocalFileSystem::instance().isDirectory(folder));
  EXPECT_EQ(attempt->preparedFolder, folder);
  auto creates = host.requests("agent_create");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].at("cwd").as_string(), folder);
  EXPECT_FALSE(creates[0].contains("projectSource"));
  EXPECT_FALSE(creates[0].contains("projectName"));
}

TEST_F(ProjectFolderCreationTest, AnExistingTypedFolderHereIsReportedWithoutARequest) {
  makeLocal();
  agents().localPreparation.environment = &environment;
  LocalFileSystem::instance().createDirectories(home / "corvanes/shop");
  auto attempt = std::make_shared<AgentCreationAttempt>();
  EXPECT_EQ(await(start(attempt, ProjectFolderRequest{.projectName = "shop"})),
            "“shop” already exists on Build box. Choose another name, or use the existing folder.");
  EXPECT_EQ(attempt->errorCode, "PROJECT_EXISTS");
  EXPECT_EQ(attempt->existingFolder, home / "corvanes/shop");
  EXPECT_TRUE(host.requests("agent_create").empty());
}

TEST_F(ProjectFolderCreationTest, AnotherKindOfRequestIsRefusedForTheSameAttempt) {
  auto attempt = unansweredAttempt();
  ProjectFolderRequest typed = generated();
  typed.generatedAt.reset();  // the same fields, a name of the user's
  EXPECT_EQ(await(start(attempt, typed)), "Check the original request before changing its choices.");
}

TEST_F(ProjectFolderCreationTest, ACancelledCreationDiscardsItsWorktree) {
  std::vector<std::pair<std::string, bool>> discarded;
  agents().discardWorktree = [&](std::string folder, bool existing) {
    discarded.emplace_back(folder, existing);
    return Future<bool>::ready(false);
  };
  auto attempt = std::make_shared<AgentCreationAttempt>();
  host.script("agent_create", json::object{{"creationId", attempt->creationId},
                                           {"state", "pending"},
                                           {"held", json::object{{"detail", "Waiting"}}}});
  EXPECT_EQ(await(agents().create("machine-1", json::object{{"engine", "claude"}}, attempt)), "Waiting");
  attempt->preparedWorktree = AgentCreationAttempt::PreparedWorktree{"/home/ada/corvanes/worktrees/app/fix", true};
  attempt->preparedFolder = "/home/ada/corvanes/worktrees/app/fix";
  host.script("agent_create_cancel", json::object{{"creationId", attempt->creationId}, {"state", "cancelled"}});
  EXPECT_EQ(await(agents().cancelAgentCreation(attempt)), std::nullopt);
  EXPECT_EQ(discarded, (std::vector<std::pair<std::string, bool>>{{"/home/ada/corvanes/worktrees/app/fix", true}}));
  EXPECT_FALSE(attempt->preparedWorktree);
  EXPECT_FALSE(attempt->preparedFolder);
  EXPECT_FALSE(attempt->cancelling);
}

}  // namespace
}  // namespace corvane
