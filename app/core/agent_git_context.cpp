#include "app/core/agent_git_context.h"

#include <cstdio>
#include <limits>
#include <set>

#include "app/core/json_rules.h"
#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "app/core/uri_text.h"
#include "app/logging/log_text.h"

namespace corvane {
namespace {

using namespace json_rules;

constexpr std::size_t kListCap = 128;
constexpr std::size_t kPathLimit = 4096;
constexpr std::size_t kBranchLimit = 256;

const TextPattern& pullRequestPattern() {
  static const TextPattern kPattern(
      "https://github\\.com/[A-Za-z0-9_-]+/[A-Za-z0-9_.-]+/pull/[1-9][0-9]*");
  return kPattern;
}

std::optional<GitWorkLocation> readLocation(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto cwd = plainText(field(json, "cwd"), kPathLimit);
  auto at = dateTime(field(json, "at"));
  if (!cwd || !at) return std::nullopt;
  return GitWorkLocation{*at, std::move(*cwd)};
}

std::optional<GitBranchRecord> readBranch(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto cwd = plainText(field(json, "cwd"), kPathLimit);
  auto branch = plainText(field(json, "branch"), kBranchLimit);
  auto at = dateTime(field(json, "at"));
  if (!cwd || !branch || !at) return std::nullopt;
  return GitBranchRecord{*at, std::move(*branch), std::move(*cwd), plainText(field(json, "remote"), kPathLimit)};
}

// Reads pull-request candidates in order, skipping any whose address (or
// an alias of an earlier one) was seen before.
class PullRequestReader {
 public:
  bool full() const { return entries_.size() >= kListCap; }

  void readAll(const value& list) {
    const boost::json::array* items = list.if_array();
    if (!items) return;
    std::size_t taken = 0;
    for (const value& candidate : *items) {
      if (full() || taken++ == kListCap) break;
      read(candidate);
    }
  }

  std::vector<GitPullRequestEntry> take() { return std::move(entries_); }

 private:
  void read(const value& candidate) {
    if (!candidate.is_object()) return;
    auto url = AgentGitContext::validatedPrUrl(field(candidate, "url"));
    auto at = dateTime(field(candidate, "at"));
    if (!url || !at) return;
    if (!seen_.insert(*url).second) return;
    for (const std::string& alias : listOf(field(candidate, "aliases"), kListCap,
                                     [](const value& v) { return AgentGitContext::validatedPrUrl(v); })) {
      seen_.insert(alias);
    }
    GitPullRequestEntry entry;
    entry.at = *at;
    entry.url = *url;
    const value& result = field(candidate, "result");
    if (result.is_object()) {
      bool confirmed = oneOf(field(result, "status"), {"found"}) && anyString(field(result, "url")) == *url;
      if (confirmed) entry.state = oneOf(field(result, "state"), {"Draft", "Open", "Merged", "Closed"});
      if (entry.state) {
        entry.createdAt = dateTime(field(result, "createdAt"));
        entry.updatedAt = dateTime(field(result, "updatedAt"));
        entry.mergedAt = dateTime(field(result, "mergedAt"));
        entry.closedAt = dateTime(field(result, "closedAt"));
      }
      entry.title = plainText(field(result, "title"), 512);
      entry.headBranch = plainText(field(result, "headBranch"), kBranchLimit);
      entry.baseBranch = plainText(field(result, "baseBranch"), kBranchLimit);
      entry.headRepository = plainText(field(result, "headRepository"), 512);
    }
    entry.cwd = plainText(field(candidate, "cwd"), kPathLimit);
    entry.checkedAt = dateTime(field(candidate, "checkedAt"));
    entries_.push_back(std::move(entry));
  }

  std::vector<GitPullRequestEntry> entries_;
  std::set<std::string> seen_;
};

}  // namespace

std::optional<std::string> AgentGitContext::validatedPrUrl(const value& v) {
  const boost::json::string* s = v.if_string();
  if (!s) return std::nullopt;
  std::string_view text(s->data(), s->size());
  if (!pullRequestPattern().matches(text)) return std::nullopt;
  auto uri = parseAbsoluteUri(text);
  if (!uri) return std::nullopt;
  // The pattern leaves only the repository segment able to be "." or "..".
  for (std::string_view rest = uri->path; !rest.empty();) {
    std::size_t slash = rest.find('/', 1);
    std::string_view segment = rest.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    if (segment == "." || segment == "..") return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return std::string(text);
}

std::optional<AgentGitContext> AgentGitContext::fromJson(const value& json) {
  if (!json.is_object()) return std::nullopt;
  auto state = oneOf(field(json, "state"), {"workspace", "observed", "multiple", "uncertain", "unavailable"});
  if (!state) return std::nullopt;

  AgentGitContext context;
  context.state = std::move(*state);
  context.locations = listOf(field(json, "locations"), kListCap, readLocation);

  const value& history = field(json, "history");
  context.branches = listOf(field(history, "branches"), kListCap, readBranch);

  PullRequestReader pulls;
  pulls.readAll(field(history, "pullRequests"));
  pulls.readAll(field(json, "pullRequests"));
  context.pullRequests = pulls.take();

  if (field(json, "checkouts").is_array()) {
    context.checkouts = listOf(field(json, "checkouts"), kListCap, AgentProject::fromJson);
  }

  const value& recent = field(json, "recentWork");
  if (recent.is_object() && context.checkouts) {
    auto project = AgentProject::fromJson(field(recent, "project"));
    auto at = dateTime(field(recent, "at"));
    if (project && project->shownBranch() && at) {
      for (const AgentProject& checkout : *context.checkouts) {
        if (checkout == *project) {
          context.recentProject = std::move(project);
          context.recentAt = at;
          break;
        }
      }
    }
  }

  if (context.state == "workspace" || context.state == "observed") {
    context.current = AgentProject::fromJson(field(json, "current"));
  }
  context.observedAt = dateTime(field(json, "observedAt"));
  context.activityUncertain = isTrue(field(json, "activityUncertain"));
  context.truncated = isTrue(field(json, "truncated")) || isTrue(field(history, "truncated"));

  const value& version = field(json, "version");
  context.epoch = plainText(field(version, "epoch"), 128);
  context.revision = integerIn(field(version, "revision"), 1, std::numeric_limits<int64_t>::max()).value_or(0);
  return context;
}

std::optional<AgentProject> AgentGitContext::displayProject(const std::optional<AgentProject>& fallback) const {
  if (recentProject) return recentProject;
  if (current) return current;
  if (!fallback) return std::nullopt;
  AgentProject copy = *fallback;
  copy.repository.reset();
  copy.branch.reset();
  copy.branchPending = false;
  return copy;
}

std::vector<AgentProject> AgentGitContext::checkedOut() const {
  if (checkouts) return *checkouts;
  if (current) return {*current};
  return {};
}

namespace {

// "owner/repo" of a pull-request page address.
std::string pullRequestRepositoryOf(const std::string& url) {
  const std::string prefix = "https://" + std::string(kGitHubWebHost) + "/";
  if (url.rfind(prefix, 0) != 0) return {};
  const std::string path = url.substr(prefix.size());
  const size_t owner = path.find('/');
  if (owner == std::string::npos) return {};
  const size_t repo = path.find('/', owner + 1);
  return path.substr(0, repo);
}

}  // namespace

std::vector<GitBranchRow> AgentGitContext::branchRows() const {
  std::vector<GitBranchRow> rows;
  auto find = [&rows](const std::string& key, const std::string& branch) -> GitBranchRow* {
    for (GitBranchRow& r : rows)
      if (r.repositoryKey == key && r.branch == branch) return &r;
    return nullptr;
  };
  auto add = [&](const std::string& branch, const std::optional<std::string>& remote, const std::string& location,
                 bool checked) {
    const std::string key = remote ? *remote : location;
    GitBranchRow next{.branch = branch, .checkedOut = checked, .repository = remote, .repositoryKey = key};
    if (GitBranchRow* old = find(key, branch)) {
      next.checkedOut = checked || old->checkedOut;
      next.pullRequests = std::move(old->pullRequests);
      *old = std::move(next);
    } else {
      rows.push_back(std::move(next));
    }
  };
  for (const AgentProject& p : checkedOut()) {
    if (p.branchPending || p.detached() || !p.branch) continue;
    add(*p.branch, p.remote, p.root.value_or(p.cwd), true);
  }
  for (const GitBranchRecord& b : branches) add(b.branch, b.remote, b.cwd, false);
  for (const GitPullRequestEntry& pr : pullRequests) {
    if (!pr.headBranch) continue;
    const std::string repository =
        toLowerAscii(std::string(kGitHubWebHost) + "/" + pr.headRepository.value_or(pullRequestRepositoryOf(pr.url)));
    add(*pr.headBranch, repository, pr.cwd.value_or(""), false);
    if (GitBranchRow* row = find(repository, *pr.headBranch)) row->pullRequests.push_back(pr);
  }
  return rows;
}

std::optional<WallTime> pullRequestTime(const GitPullRequestEntry& pr) {
  if (!pr.state) return std::nullopt;
  if (*pr.state == "Merged") return pr.mergedAt;
  if (*pr.state == "Closed") return pr.closedAt;
  if (*pr.state == "Open" || *pr.state == "Draft") return pr.updatedAt ? pr.updatedAt : pr.createdAt;
  return std::nullopt;
}

std::string localWorkTime(WallTime t) {
  const LocalTime l = localTimeOf(t);
  char out[40];
  std::snprintf(out, sizeof out, "%d-%02d-%02d %02d:%02d", l.year, l.month, l.day, l.hour, l.minute);
  return out;
}

}  // namespace corvane
