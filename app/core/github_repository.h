// A GitHub repository read from a link someone typed or pasted: the web
// form (with or without "https://github.com/"), or the SSH form with the
// host or a safe SSH alias.
//
//   auto repo = GitHubRepository::parse("git@github.com:owner/app.git");
//   if (repo) show(repo->owner + "/" + repo->name);
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct GitHubRepository {
  std::string url;  // the clone address of the link's form
  std::string owner;
  std::string name;
  std::optional<std::string> sshAlias;  // an SSH-form host other than github.com

  static std::optional<GitHubRepository> parse(std::string_view text);
  bool operator==(const GitHubRepository&) const = default;
};

// An SSH host alias that may be shown and used: a letter or digit, then up
// to 62 letters, digits, ".", "_" or "-".
bool isSafeSshAlias(std::string_view alias);

}  // namespace corvane
