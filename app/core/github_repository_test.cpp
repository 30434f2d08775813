#include "app/core/github_repository.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(GitHubRepositoryTest, ReadsLinks) {
  struct Case {
    std::string text;
    std::optional<GitHubRepository> repo;
  };
  const GitHubRepository app{"https://github.com/owner/app.git", "owner", "app", std::nullopt};
  std::vector<Case> cases = {
      {"owner/app", app},
      {"  github.com/owner/app/ ", app},
      {"https://github.com/owner/app.git", app},
      {"HTTPS://GitHub.com/owner/app", app},
      {"git@github.com:owner/app.git", GitHubRepository{"git@github.com:owner/app.git", "owner", "app", std::nullopt}},
      {"git@work-gh:owner/app", GitHubRepository{"git@work-gh:owner/app.git", "owner", "app", "work-gh"}},
      {"git@-bad:owner/app", std::nullopt},
      {"http://github.com/owner/app", std::nullopt},
      {"https://example.com/owner/app", std::nullopt},
      {"https://me@github.com/owner/app", std::nullopt},
      {"https://github.com:8443/owner/app", std::nullopt},
      {"owner/app?tab=readme", std::nullopt},
      {"owner/app#top", std::nullopt},
      {"owner/a%20pp", std::nullopt},
      {"owner/my app", std::nullopt},
      {"owner/app/tree/main", std::nullopt},
      {"owner", std::nullopt},
      {"-owner/app", std::nullopt},
      {"owner/..", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GitHubRepository::parse(c.text), c.repo) << c.text;
}

}  // namespace
}  // namespace corvane
