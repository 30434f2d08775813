#include "app/screens/session_work_model.h"

#include <algorithm>
#include <tuple>

namespace corvane {
namespace {

int workRank(const std::optional<std::string>& state) {
  if (state == "Open" || state == "Draft") return 0;
  if (state == "Merged" || state == "Closed") return 2;
  return 1;
}

// "owner/repo" and the number text of a pull-request page address.
std::string workPath(const std::string& url) {
  const std::string prefix = "https://" + std::string(kGitHubWebHost) + "/";
  return url.rfind(prefix, 0) == 0 ? url.substr(prefix.size()) : std::string();
}

std::string workRepositoryOf(const std::string& url) {
  const std::string path = workPath(url);
  const size_t owner = path.find('/');
  if (owner == std::string::npos) return path;
  return path.substr(0, path.find('/', owner + 1));
}

std::string workJoin(const std::vector<std::string>& parts, const char* with) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += with;
    out += p;
  }
  return out;
}

}  // namespace

std::vector<GitPullRequestEntry> sessionWorkPullRequests(const AgentGitContext& context) {
  std::vector<GitPullRequestEntry> out = context.pullRequests;
  std::stable_sort(out.begin(), out.end(), [](const GitPullRequestEntry& a, const GitPullRequestEntry& b) {
    const WallTime ta = pullRequestTime(a).value_or(a.at), tb = pullRequestTime(b).value_or(b.at);
    return std::make_tuple(workRank(a.state), tb, a.url) < std::make_tuple(workRank(b.state), ta, b.url);
  });
  return out;
}

std::vector<GitBranchRow> sessionWorkBranchRows(const AgentGitContext& context) {
  std::vector<GitBranchRow> rows = context.branchRows();
  std::stable_sort(rows.begin(), rows.end(), [](const GitBranchRow& a, const GitBranchRow& b) {
    if (a.checkedOut != b.checkedOut) return a.checkedOut;
    return a.branch < b.branch;
  });
  return rows;
}

std::optional<std::string> sessionWorkRepositoryName(const std::optional<std::string>& repository) {
  if (!repository) return std::nullopt;
  const std::string prefix = std::string(kGitHubWebHost) + "/";
  return repository->rfind(prefix, 0) == 0 ? repository->substr(prefix.size()) : *repository;
}

std::optional<std::string> sessionWorkRepositoryLabel(const std::vector<GitBranchRow>& rows,
                                                      const std::vector<GitPullRequestEntry>& pullRequests) {
  std::set<std::optional<std::string>> names;
  for (const GitBranchRow& r : rows) names.insert(sessionWorkRepositoryName(r.repository));
  for (const GitPullRequestEntry& pr : pullRequests) names.insert(workRepositoryOf(pr.url));
  if (names.size() != 1 || !*names.begin()) return std::nullopt;
  return *names.begin();
}

PullRequestRowTexts pullRequestRowTexts(const GitPullRequestEntry& pr, bool showRepository, bool lookupFailed) {
  PullRequestRowTexts t;
  const std::string path = workPath(pr.url);
  t.number = "#" + path.substr(path.rfind('/') + 1);
  t.state = pr.state.value_or("Unknown");
  t.title = pr.title.value_or(t.number);
  const std::optional<WallTime> time = pullRequestTime(pr);
  const std::optional<std::string> when = time ? std::optional(localWorkTime(*time)) : std::nullopt;
  if (when) t.date = when->substr(0, when->find(' '));
  const std::string repository = workRepositoryOf(pr.url);
  std::string branches;
  if (pr.headBranch) branches = *pr.headBranch + (pr.baseBranch ? " \xE2\x86\x92 " + *pr.baseBranch : std::string());
  t.metadata = workJoin({pr.title ? t.number : "", showRepository ? repository : "", branches}, " \xC2\xB7 ");
  std::vector<std::string> lines{t.number + " \xC2\xB7 " + t.title + " \xC2\xB7 " + t.state, repository, branches};
  if (when) lines.push_back((t.state == "Merged" || t.state == "Closed" ? t.state : std::string("Updated")) + " " + *when);
  if (lookupFailed) lines.push_back("GitHub unavailable");
  if (pr.checkedAt) lines.push_back("Checked " + localWorkTime(*pr.checkedAt));
  lines.push_back("Open on GitHub");
  t.tooltip = workJoin(lines, "\n");
  return t;
}

void SessionWorkModel::apply(const boost::json::object& reply) {
  const boost::json::value* context = reply.if_contains("gitContext");
  const boost::json::value* history = reply.if_contains("history");
  if (!context || !context->is_object() || !history || !history->is_object()) {
    error = kWorkRefreshFailed;
    return;
  }
  const boost::json::value* next = reply.if_contains("nextOffset");
  nextOffset = next && next->is_int64() ? std::optional(next->as_int64()) : std::nullopt;
  boost::json::object copy = context->as_object();
  copy["history"] = *history;
  // Each page replaces the last; an unreadable one keeps what is shown.
  if (std::optional<AgentGitContext> read = AgentGitContext::fromJson(copy)) this->context = std::move(read);
  if (const boost::json::value* lookups = reply.if_contains("lookups"); lookups && lookups->is_array()) {
    for (const boost::json::value& l : lookups->as_array()) {
      const boost::json::object* o = l.if_object();
      const boost::json::value* url = o ? o->if_contains("url") : nullptr;
      if (!url || !url->is_string()) continue;
      const boost::json::value* status = o->if_contains("status");
      const bool gone = status && status->is_string() && status->as_string() == "unavailable";
      if (gone) {
        unavailable.insert(std::string(url->as_string()));
      } else {
        unavailable.erase(std::string(url->as_string()));
      }
    }
  }
}

std::optional<std::string> SessionWorkModel::statusText(bool online) const {
  if (!online) return "Offline";
  if (error) return error;
  if (context && (context->state == "unavailable" || context->state == "uncertain")) return "Git unavailable";
  if (!unavailable.empty()) return "GitHub unavailable";
  return std::nullopt;
}

}  // namespace corvane
