#include "app/core/repository_clone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

namespace stdfs = std::filesystem;

// A git whose clones succeed or fail by address; a success writes the
// checkout folder.
struct CloneTest : ::testing::Test {
  CloneTest() {
    LocalFileSystem::instance().createDirectories(home / ".ssh");
    LocalFileSystem::instance().createDirectories(destination);
    LocalFileSystem::instance().writeFile(home / ".ssh/config", "Host work gh2 gh3 gh4 other\n");
    for (const char* alias : {"work", "gh2", "gh3", "gh4"}) real[alias] = "github.com";
    real["other"] = "gitlab.com";
    launcher.script = [this](const ProcessCommand& c) -> std::shared_ptr<FakeChild> {
      const std::string& address = c.arguments.at(2);
      if (auto it = answers.find(address); it != answers.end()) return it->second(c);
      return FakeChild::finished(128, {}, {"fatal: Authentication failed for '" + address + "'"});
    };
  }
  ~CloneTest() override { loop.runUntilIdle(); }

  static std::shared_ptr<FakeChild> cloned(const ProcessCommand& c) {
    LocalFileSystem::instance().createDirectories(joinPath(c.arguments.at(3), ".git"));
    return FakeChild::finished(0);
  }
  std::shared_ptr<RepositoryClone> job() {
    auto hosts = std::make_shared<SshHosts>(home.path(), [this](std::vector<std::string> arguments) {
      if (aliasesHeld && arguments.at(1) == "gh2") return held.future();
      auto it = real.find(arguments.at(1));
      return Future<std::optional<std::string>>::ready(
          it == real.end() ? std::nullopt : std::optional<std::string>("hostname " + it->second + "\n"));
    });
    return std::make_shared<RepositoryClone>(RepositoryClone::Setup{
        .launcher = &launcher,
        .environment = &environment,
        .hosts = hosts,
        .originOf = [this](std::string folder) {
          auto it = origins.find(folder);
          return Future<std::optional<std::string>>::ready(it == origins.end() ? std::nullopt
                                                                                : std::optional(it->second));
        }});
  }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const auto& c : launcher.started) out.push_back(c.arguments.at(2));
    return out;
  }
  std::string failureOf(Future<std::string> f) {
    loop.runUntilIdle();
    EXPECT_TRUE(f.isComplete());
    try {
      f.value();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }
  bool stagingLeft() const {
    for (const auto& entry : stdfs::directory_iterator(destination))
      if (entry.path().filename().string().starts_with(kCloneStagingPrefix)) return true;
    return false;
  }
  static GitHubRepository repo(std::string link) { return *GitHubRepository::parse(link); }

  FakeLoop loop;
  FakeProcessLauncher launcher;
  FakeEnvironment environment{{{"PATH", "/usr/bin"}, {"HOME", "/nowhere"}}};
  TempDir home;
  TempDir place;
  std::string destination = place / "projects";
  std::map<std::string, std::string> real;
  std::map<std::string, std::string> origins;
  std::map<std::string, std::function<std::shared_ptr<FakeChild>(const ProcessCommand&)>> answers;
  bool aliasesHeld = false;
  Completer<std::optional<std::string>> held;
};

TEST_F(CloneTest, RefusedAddressesLeadToEachOtherAddressOnce) {
  auto j = job();
  EXPECT_EQ(failureOf(j->run(repo("git@work:acme/app.git"), destination)), "No access to acme/app on this computer.");
  EXPECT_EQ(addresses(), (std::vector<std::string>{"git@work:acme/app.git", "https://github.com/acme/app.git",
                                                   "git@github.com:acme/app.git", "git@gh2:acme/app.git",
                                                   "git@gh3:acme/app.git"}));
  EXPECT_FALSE(stagingLeft());
  EXPECT_FALSE(stdfs::exists(destination + "/app"));
}

TEST_F(CloneTest, TheAddressThatClonesIsMovedIntoPlaceAndNamesItsAlias) {
  answers["git@gh2:acme/app.git"] = cloned;
  auto j = job();
  auto run = j->run(repo("https://github.com/acme/app"), destination);
  loop.runUntilIdle();
  EXPECT_EQ(run.value(), destination + "/app");
  EXPECT_TRUE(stdfs::is_directory(destination + "/app/.git"));
  EXPECT_EQ(j->clonedVia(), "gh2");
  EXPECT_FALSE(stagingLeft());
  const ProcessCommand& c = launcher.started.at(0);
  EXPECT_EQ(c.arguments.at(0), "clone");
  EXPECT_EQ(c.arguments.at(1), "--");
  EXPECT_EQ(c.environment.at("GIT_TERMINAL_PROMPT"), "0");
  EXPECT_EQ(c.environment.at("GCM_INTERACTIVE"), "Never");
  EXPECT_EQ(c.environment.at("GIT_SSH_COMMAND"), "ssh -oBatchMode=yes -oConnectTimeout=20");
  EXPECT_EQ(c.environment.at("PATH"), "/usr/bin");
}

TEST_F(CloneTest, TheDefaultAliasReaderRunsSshThroughTheGivenLauncher) {
  FakeEnvironment withHome{{{"PATH", "/usr/bin"}, {"HOME", home.path()}}};
  std::vector<std::string> sshAliases;
  launcher.script = [&sshAliases](const ProcessCommand& c) -> std::shared_ptr<FakeChild> {
    if (c.executable == "ssh") {
      sshAliases.push_back(c.arguments.at(1));
      return FakeChild::finished(0, {"hostname github.com\n"});
    }
    return FakeChild::finished(128, {}, {"fatal: Authentication failed"});
  };
  auto j = std::make_shared<RepositoryClone>(RepositoryClone::Setup{.launcher = &launcher, .environment = &withHome});
  EXPECT_EQ(failureOf(j->run(repo("https://github.com/acme/app"), destination)),
            "No access to acme/app on this computer.");
  EXPECT_FALSE(sshAliases.empty());
  EXPECT_EQ(sshAliases.front(), "work");
}

TEST_F(CloneTest, AnExistingCheckoutOfTheSameRepositoryIsTheResult) {
  LocalFileSystem::instance().createDirectories(destination + "/app/.git");
  origins[destination + "/app"] = "git@work:Acme/App.git";
  auto run = job()->run(repo("https://github.com/acme/app"), destination);
  loop.runUntilIdle();
  EXPECT_EQ(run.value(), destination + "/app");
  EXPECT_TRUE(launcher.started.empty());
  origins[destination + "/app"] = "git@other:acme/app.git";
  EXPECT_EQ(failureOf(job()->run(repo("https://github.com/acme/app"), destination)),
            "“app” already exists here. Choose another destination, or open that folder.");
}

TEST_F(CloneTest, ACancelDuringTheAliasReadingEndsAtTheNextAttempt) {
  aliasesHeld = true;
  auto j = job();
  auto run = j->run(repo("https://github.com/acme/app"), destination);
  loop.runUntilIdle();
  EXPECT_EQ(launcher.started.size(), 1u);
  j->cancel();
  held.complete(std::optional<std::string>("hostname github.com"));
  EXPECT_EQ(failureOf(run), "Clone cancelled.");
  EXPECT_EQ(launcher.started.size(), 1u);
  EXPECT_FALSE(stagingLeft());
}

TEST_F(CloneTest, ACancelKillsTheRunningGit) {
  std::shared_ptr<FakeChild> slow = FakeChild::running();
  answers["https://github.com/acme/app.git"] = [&](const ProcessCommand&) { return slow; };
  auto j = job();
  auto run = j->run(repo("https://github.com/acme/app"), destination);
  loop.runUntilIdle();
  j->cancel();
  EXPECT_EQ(slow->kills, 1);
  EXPECT_EQ(failureOf(run), "Clone cancelled.");
  EXPECT_FALSE(stagingLeft());
}

TEST_F(CloneTest, FailuresCarryTheirSentences) {
  const std::string generic = "Could not clone the repository. Check the URL and connection, then retry.";
  struct Row {
    const char* name;
    std::function<std::shared_ptr<FakeChild>(const ProcessCommand&)> git;
    std::string link;
    std::string sentence;
  };
  const std::vector<Row> rows = {
      {"late access words", [](const ProcessCommand&) {
         return FakeChild::finished(128, {}, {std::string(20000, 'x') + " permission denied"});
       },
       "https://github.com/acme/app", generic},
      {"other git failure", [](const ProcessCommand&) { return FakeChild::finished(128, {}, {"fatal: disk full"}); },
       "https://github.com/acme/app", generic},
      {"host key", [](const ProcessCommand& c) {
         const bool ssh = c.arguments.at(2).starts_with("git@");
         return FakeChild::finished(128, {}, {ssh ? "Host key verification failed." : "Repository not found."});
       },
       "https://github.com/acme/app",
       "This computer doesn't trust GitHub's SSH host key. Check it by connecting once with ssh -T git@github.com, "
       "then retry."},
      {"git missing", [](const ProcessCommand& c) -> std::shared_ptr<FakeChild> {
         throw ProcessFailure(c.executable, c.arguments, "not found");
       },
       "https://github.com/acme/app", "Git could not start. Install Git on this computer, then retry."},
      {"alias unknown", nullptr, "git@nowhere:acme/app.git",
       "Could not read nowhere from ssh on this computer. Check that ssh works, then retry."},
      {"alias elsewhere", nullptr, "git@other:acme/app.git", "other isn't a GitHub host on this computer."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    launcher.started.clear();
    if (row.git) launcher.script = row.git;
    EXPECT_EQ(failureOf(job()->run(repo(row.link), destination)), row.sentence);
    EXPECT_FALSE(stagingLeft());
  }
  EXPECT_EQ(failureOf(job()->run(repo("https://github.com/acme/app"), "relative/path")),
            "Choose an existing destination folder.");
  EXPECT_EQ(failureOf(job()->run(repo("https://github.com/acme/app"), destination + "/missing")),
            "Choose an existing destination folder.");
  auto j = job();
  failureOf(j->run(repo("https://github.com/acme/app"), destination + "/missing"));
  EXPECT_EQ(failureOf(j->run(repo("https://github.com/acme/app"), destination)), "A clone can only be started once.");
}

TEST_F(CloneTest, AnAttemptEndsAfterFiveMinutes) {
  std::shared_ptr<FakeChild> slow = FakeChild::running();
  answers["https://github.com/acme/app.git"] = [&](const ProcessCommand&) { return slow; };
  auto run = job()->run(repo("https://github.com/acme/app"), destination);
  loop.advance(std::chrono::seconds(299));
  EXPECT_FALSE(run.isComplete());
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(failureOf(run), "Cloning took too long. Check the connection and retry.");
  EXPECT_EQ(slow->kills, 1);
}

TEST_F(CloneTest, TheUsersSshCommandIsKept) {
  environment.set("GIT_SSH_COMMAND", "ssh -i ~/.ssh/work");
  failureOf(job()->run(repo("https://github.com/acme/app"), destination));
  EXPECT_EQ(launcher.started.at(0).environment.at("GIT_SSH_COMMAND"), "ssh -i ~/.ssh/work");
}

TEST_F(CloneTest, AFolderMadeDuringTheCloneIsNotReplaced) {
  answers["https://github.com/acme/app.git"] = [this](const ProcessCommand& c) {
    LocalFileSystem::instance().createDirectories(destination + "/app/.git");
    origins[destination + "/app"] = "https://github.com/someone/else.git";
    return cloned(c);
  };
  EXPECT_EQ(failureOf(job()->run(repo("https://github.com/acme/app"), destination)),
            "“app” was created while cloning. Choose another destination.");
  EXPECT_FALSE(stagingLeft());
  EXPECT_TRUE(stdfs::is_empty(destination + "/app/.git"));
}

TEST(RepositoryIdentityTest, AddressesGiveHostAndPath) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"https://GitHub.com/Acme/App.GIT/", "github.com/acme/app"},
      {" git@github.com:acme/app.git ", "github.com/acme/app"},
      {"work:acme/app", "work/acme/app"},
      {"ssh://git@work/acme/app.git", "work/acme/app"},
      {"ftp://github.com/acme/app", std::nullopt},
      {"https://github.com/", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& [address, identity] : rows) EXPECT_EQ(repositoryIdentity(address), identity) << address;
}

TEST(RepositoryIdentityTest, AliasesResolveOnlyInTheSshForms) {
  FakeLoop loop;
  std::vector<std::string> asked;
  auto resolve = [&](std::string alias) {
    asked.push_back(alias);
    return Future<std::optional<std::string>>::ready(std::optional<std::string>("ssh.github.com"));
  };
  auto identity = [&](std::string address) {
    auto f = resolvedRepositoryIdentity(std::move(address), resolve);
    loop.runUntilIdle();
    return f.value();
  };
  EXPECT_EQ(identity("git@work:acme/app.git"), "github.com/acme/app");
  EXPECT_EQ(identity("ssh+git://work/acme/app"), "github.com/acme/app");
  EXPECT_EQ(identity("https://work/acme/app"), "work/acme/app");
  EXPECT_EQ(identity("git@ssh.github.com:acme/app"), "github.com/acme/app");
  EXPECT_EQ(asked, (std::vector<std::string>{"work", "work", "ssh.github.com"}));
}

TEST(CloneAttemptsTest, AtMostThreeSafeAliasesWithoutRepeats) {
  auto r = *GitHubRepository::parse("git@github.com:acme/app.git");
  EXPECT_EQ(cloneAttempts(r, {"github.com", "-bad", "a", "b", "a", "c", "d"}),
            (std::vector<std::string>{"git@github.com:acme/app.git", "https://github.com/acme/app.git",
                                      "git@a:acme/app.git", "git@b:acme/app.git"}));
}

TEST(CheckoutOriginTest, ReadsTheOriginOfACheckoutOnly) {
  FakeLoop loop;
  TempDir dir;
  FakeProcessLauncher launcher;
  launcher.script = [](const ProcessCommand&) { return FakeChild::finished(0, {"  git@github.com:acme/app.git "}); };
  auto none = readCheckoutOrigin(dir.path(), launcher);
  loop.runUntilIdle();
  EXPECT_EQ(none.value(), std::nullopt);
  EXPECT_TRUE(launcher.started.empty());
  LocalFileSystem::instance().writeFile(dir / ".git", "gitdir: elsewhere");
  auto origin = readCheckoutOrigin(dir.path(), launcher);
  loop.runUntilIdle();
  EXPECT_EQ(origin.value(), "git@github.com:acme/app.git");
  const ProcessCommand& c = launcher.started.at(0);
  EXPECT_EQ(c.arguments, (std::vector<std::string>{"-c", "core.fsmonitor=false", "-C", dir.path(), "remote", "get-url",
                                                   "origin"}));
  EXPECT_EQ(c.environment.at("GIT_CEILING_DIRECTORIES"), parentPath(dir.path()));
}

}  // namespace
}  // namespace corvane
