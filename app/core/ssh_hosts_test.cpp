#include "app/core/ssh_hosts.h"

#include <gtest/gtest.h>

#include "app/platform/fake_process_launcher.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

struct SshHostsTest : ::testing::Test {
  SshHostsTest() { LocalFileSystem::instance().createDirectories(home / ".ssh"); }
  void config(const std::string& text, const std::string& name = "config") {
    const std::string path = joinPath(home / ".ssh", name);
    LocalFileSystem::instance().createDirectories(parentPath(path));
    LocalFileSystem::instance().writeFile(path, text);
  }
  std::vector<std::string> names() { return hosts().hostNames(joinPath(home / ".ssh", "config")); }
  SshHosts hosts() {
    return SshHosts(home.path(), [this](std::vector<std::string> arguments) {
      asked.push_back(arguments.at(1));
      auto it = real.find(arguments.at(1));
      return Future<std::optional<std::string>>::ready(
          it == real.end() ? std::nullopt : std::optional<std::string>("user git\nhostname " + it->second + "  \n"));
    });
  }
  template <class T>
  T await(Future<T> f) {
    loop.runUntilIdle();
    return f.value();
  }

  FakeLoop loop;
  TempDir home;
  std::map<std::string, std::string> real;
  std::vector<std::string> asked;
};

TEST_F(SshHostsTest, HostLinesGiveTheirPlainNames) {
  struct Row {
    std::string text;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"Host=work-gh\n  HostName github.com\n", {"work-gh"}},
      {"Host * !old gh2\n", {"gh2"}},
      {"host \"a b\"\n# Host commented\nMatch host x\n", {"a", "b"}},
      {"HOST  Mixed-Case\r\n", {"Mixed-Case"}},
      {"Hosts nothing\nHost\n", {}},
  };
  for (const Row& row : rows) {
    config(row.text);
    EXPECT_EQ(names(), row.names) << row.text;
  }
}

TEST_F(SshHostsTest, IncludesAreFollowedOneLevelInSortedOrder) {
  config("Host first\nInclude config.d/*\nHost last\n");
  config("Host b1\nInclude deeper\n", "config.d/b");
  config("Host a1 a2\n", "config.d/a");
  config("Host never\n", "deeper");
  LocalFileSystem::instance().createDirectories(home / ".ssh/config.d/folder");
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "a1", "a2", "b1", "last"}));
  config("Include ~/.ssh/deeper\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"never"}));
}

TEST_F(SshHostsTest, WithoutAHomeOnlyAbsoluteIncludesAreFollowed) {
  config("Host inner\n", "deeper");
  config("Host outer\nInclude deeper\nInclude ~/.ssh/deeper\nInclude " + joinPath(home / ".ssh", "deeper") + "\n");
  SshHosts homeless(std::nullopt, [](std::vector<std::string>) {
    return Future<std::optional<std::string>>::ready(std::nullopt);
  });
  EXPECT_EQ(homeless.hostNames(joinPath(home / ".ssh", "config")), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SshHostsTest, OversizedOrMalformedFilesGiveNoNames) {
  std::string big = "Host big\n";
  big.resize(SshHosts::kLargestConfig + 1, '#');
  config(big);
  EXPECT_TRUE(names().empty());
  config("Host ok\nHost \xff\xfe\n");
  EXPECT_TRUE(names().empty());
}

TEST_F(SshHostsTest, OnlySafeAliasesAreResolved) {
  real["work"] = "GitHub.COM";
  EXPECT_EQ(await(hosts().resolveHost("work")), "github.com");
  for (std::string unsafe : {std::string(64, 'a'), std::string("-oProxy"), std::string(".hidden")})
    EXPECT_EQ(await(hosts().resolveHost(unsafe)), std::nullopt);
  EXPECT_EQ(asked, std::vector<std::string>{"work"});
  EXPECT_EQ(await(hosts().resolveHost("unknown")), std::nullopt);
}

TEST_F(SshHostsTest, GitHubAliasesStopAtThreeAndResolveAtMostTwenty) {
  std::string text = "Host github.com dup\nHost dup\n";
  for (int i = 0; i < 25; ++i) text += "Host h" + std::to_string(i) + "\n";
  config(text);
  real["dup"] = "gitlab.com";
  EXPECT_TRUE(await(hosts().githubAliases()).empty());
  EXPECT_EQ(asked.size(), 20u);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "dup"), 1);
  asked.clear();
  for (const char* h : {"h1", "h3", "h4", "h5"}) real[h] = "ssh.github.com";
  real["h3"] = "github.com";
  EXPECT_EQ(await(hosts().githubAliases()), (std::vector<std::string>{"h1", "h3", "h4"}));
  EXPECT_EQ(asked.back(), "h4") << "no alias is resolved after the third";
  EXPECT_TRUE(await(SshHosts(std::nullopt, [](std::vector<std::string>) {
                      return Future<std::optional<std::string>>::ready(std::nullopt);
                    }).githubAliases())
                  .empty());
}

TEST(ShortToolOutputTest, FailuresGiveNone) {
  FakeLoop loop;
  FakeProcessLauncher launcher;
  auto run = [&](std::function<std::shared_ptr<FakeChild>(const ProcessCommand&)> script, std::size_t limit = 100) {
    launcher.script = std::move(script);
    ProcessCommand command{.executable = "ssh", .arguments = {"-G", "x"}};
    auto f = shortToolOutput(launcher, command, std::chrono::seconds(4), limit);
    loop.advance(std::chrono::seconds(5));
    return f.value();
  };
  EXPECT_EQ(run([](const ProcessCommand&) { return FakeChild::finished(0, {"hostname a"}); }), "hostname a\n");
  EXPECT_EQ(run([](const ProcessCommand&) { return FakeChild::finished(255, {"hostname a"}); }), std::nullopt);
  EXPECT_EQ(run([](const ProcessCommand&) { return FakeChild::finished(0, {std::string(100, 'x')}); }), std::nullopt);
  EXPECT_EQ(run([](const ProcessCommand& c) -> std::shared_ptr<FakeChild> {
              throw ProcessFailure(c.executable, c.arguments, "missing");
            }),
            std::nullopt);
  std::shared_ptr<FakeChild> hanging = FakeChild::running();
  EXPECT_EQ(run([&](const ProcessCommand&) { return hanging; }), std::nullopt);
  EXPECT_EQ(hanging->kills, 1);
  EXPECT_TRUE(launcher.children[0]->hasExited());
}

}  // namespace
}  // namespace corvane
