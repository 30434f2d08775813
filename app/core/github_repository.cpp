#include "app/core/github_repository.h"

#include "app/core/agent_git_context.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane {

namespace {

std::string lowerAscii(std::string_view s) { return toLowerAscii(s); }

}  // namespace

bool isSafeSshAlias(std::string_view alias) {
  static const TextPattern kAlias("[A-Za-z0-9][A-Za-z0-9._-]{0,62}");
  return kAlias.matches(alias);
}

std::optional<GitHubRepository> GitHubRepository::parse(std::string_view input) {
  static const TextPattern kSsh("git@([^:/\\s]+):(\\S+)");
  static const TextPattern kOwner("[A-Za-z0-9][A-Za-z0-9-]{0,38}");
  static const TextPattern kName("[A-Za-z0-9_.-]{1,100}");
  const std::string_view text = trimWhiteSpace(input);
  for (char c : text) {
    if (c == '?' || c == '#' || c == '%' || c == ' ' || (c >= '\t' && c <= '\r')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::string path;
  std::optional<std::string> sshHost;
  if (auto ssh = kSsh.match(text)) {
    sshHost = std::string(*ssh->group(1));
    if (*sshHost != kGitHubWebHost && !isSafeSshAlias(*sshHost)) return std::nullopt;
    path = std::string(*ssh->group(2));
  } else {
    std::string web(text);
    if (web.find("://") == std::string::npos) {
      web = (web.starts_with(std::string(kGitHubWebHost) + "/") ? "https://" : "https://" + std::string(kGitHubWebHost) + "/") + web;
    }
    auto uri = parseAbsoluteUri(web);
    if (!uri || !uri->hasAuthority || lowerAscii(uri->scheme) != "https" || lowerAscii(uri->host) != kGitHubWebHost ||
        uri->hasUserInfo || !uri->port.empty() || uri->query || uri->fragment) {
      return std::nullopt;
    }
    std::string_view p = uri->path;
    if (p.starts_with('/')) p.remove_prefix(1);
    path = std::string(p);
  }
  if (path.ends_with('/')) path.pop_back();
  if (path.ends_with(".git")) path.resize(path.size() - 4);
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return std::nullopt;
  std::string owner = path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  if (!kOwner.matches(owner) || !kName.matches(name) || name == "." || name == "..") return std::nullopt;
  GitHubRepository repo;
  repo.owner = owner;
  repo.name = name;
  if (sshHost) {
    if (*sshHost != kGitHubWebHost) repo.sshAlias = *sshHost;
    repo.url = "git@" + *sshHost + ":" + owner + "/" + name + ".git";
  } else {
    repo.url = "https://" + std::string(kGitHubWebHost) + "/" + owner + "/" + name + ".git";
  }
  return repo;
}

}  // namespace corvane
