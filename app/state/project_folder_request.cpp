#include "app/state/project_folder_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/core/home_dir.h"
#include "app/core/project_folder.h"
#include "app/core/text_units.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

constexpr const char* kCannotCreate = "Could not create a project folder. Browse for a folder you can edit.";
// Names tried before a preparation gives up on a crowded folder.
constexpr int kNameTries = 1000;

// The number after the last "-" of `name`, when it is one of 2 or more.
std::optional<long> numberedSuffix(std::string_view name) {
  const auto dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  const std::string_view digits = name.substr(dash + 1);
  long n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size() || n < 2) return std::nullopt;
  return n;
}

bool absoluteHome(const std::string& path) {
  if (path.starts_with('/') || path.starts_with("\\\\")) return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

LocalTime localNow() { return localTimeOf(Loop::current().clock().wallNow()); }

}  // namespace

ProjectFolderRequest ProjectFolderRequest::generated(const LocalTime& at, std::string label, GeneratedFolder g) {
  ProjectFolderRequest r;
  r.label = std::move(label);
  r.generatedAt = at;
  std::optional<std::string> slug = g.task ? taskProjectSlug(*g.task) : std::nullopt;
  if (slug) r.task = std::move(g.task);
  if (g.name) {
    r.projectName = std::move(g.name);
  } else if (slug) {
    r.projectName = *slug;
  } else {
    r.projectName = suggestedFolderName(*r.label, at);
  }
  return r;
}

std::optional<std::string> ProjectFolderRequest::folderName() const {
  return projectName ? projectFolderSlug(*projectName) : std::nullopt;
}

std::optional<std::string> ProjectFolderRequest::agentName() const {
  if (task) return taskProjectTitle(*task);
  if (!isGenerated() && projectName && !trimWhiteSpace(*projectName).empty()) {
    return std::string(trimWhiteSpace(*projectName));
  }
  return std::nullopt;
}

boost::json::object ProjectFolderRequest::payload() const {
  boost::json::object p;
  if (gitSource) {
    p["projectSource"] = worktree ? "worktree" : "branch";
  } else {
    p["projectSource"] = repositoryUrl ? "remote" : "new";
  }
  if (gitSource) p["gitSource"] = *gitSource;
  if (branchRef) p["branchRef"] = *branchRef;
  if (branchName) p["branchName"] = *branchName;
  if (placeholder) {
    p["branchMode"] = "placeholder";
  } else if (existingBranch) {
    p["branchMode"] = "existing";
  }
  if (repositoryUrl) p["repositoryUrl"] = repositoryUrl->url;
  if (!repositoryUrl) {
    if (auto folder = folderName()) {
      p["projectName"] = *folder;
      if (isGenerated()) p["projectNameMode"] = "suggested";
    }
  }
  return p;
}

std::string ProjectFolderRequest::nextGeneratedName(std::string_view taken) const {
  if (auto slug = task ? taskProjectSlug(*task) : std::nullopt) {
    if (taken.starts_with(*slug + "-")) {
      if (auto n = numberedSuffix(taken)) return *slug + "-" + std::to_string(*n + 1);
    }
    return *slug + "-2";
  }
  const std::string base = label.value_or("");
  const LocalTime at = generatedAt.value_or(LocalTime{});
  if (taken == suggestedFolderName(base, at, std::nullopt, true)) return suggestedFolderName(base, at, 2, true);
  if (auto n = numberedSuffix(taken); n && taken == suggestedFolderName(base, at, *n, true)) {
    return suggestedFolderName(base, at, *n + 1, true);
  }
  return suggestedFolderName(base, at, std::nullopt, true);
}

std::optional<std::string> ProjectFolderRequest::availableGeneratedName(const std::vector<std::string>& existing) const {
  std::optional<std::string> name = folderName();
  if (!name) return std::nullopt;
  std::vector<std::string> lowered;
  for (const auto& e : existing) lowered.push_back(toLowerText(e));
  auto taken = [&](const std::string& n) {
    return std::find(lowered.begin(), lowered.end(), toLowerText(n)) != lowered.end();
  };
  for (int i = 0; taken(*name) && i < kNameTries; ++i) name = nextGeneratedName(*name);
  return name;
}

ProjectFolderRequest ProjectFolderRequest::withGeneratedName(std::string name) const {
  ProjectFolderRequest r = *this;
  r.projectName = std::move(name);
  if (!r.generatedAt) r.generatedAt = localNow();
  return r;
}

Future<std::string> ProjectFolderRequest::prepareLocal(const LocalProjectPreparation& with, std::string label,
                                                       std::function<void(const std::string&)> onClonedVia) const {
  const std::optional<std::string> home = maybeHomeDir(*with.environment);
  if (!home || !absoluteHome(*home)) throw RepositoryCloneException("Could not find your home folder. Browse for a folder.");
  const std::string base = joinPath(*home, "corvanes");
  if (gitSource) {
    if (!with.prepareGitProject) throw Failure("Preparing git folders is not available here");
    co_return co_await with.prepareGitProject(*this, base);
  }
  FileSystem& fs = *with.fs;
  try {
    fs.createDirectories(base);
  } catch (const FileSystemError&) {
    throw RepositoryCloneException(kCannotCreate);
  }
  if (repositoryUrl) {
    if (!with.cloneRepository) throw Failure("Cloning repositories is not available here");
    ClonedProject cloned = co_await with.cloneRepository(*repositoryUrl, base);
    if (cloned.clonedVia && onClonedVia) onClonedVia(*cloned.clonedVia);
    co_return cloned.folder;
  }
  // A reservation that fails with nothing at its path cannot be retried.
  auto reserve = [&fs](const std::string& path) {
    FolderCommandResult r = reserveDirectory(fs, path);
    if (r.exitCode != 0 && fs.typeOf(path) == EntryType::None) throw RepositoryCloneException(kCannotCreate);
    return r.exitCode == 0;
  };
  const std::optional<std::string> folder = folderName();
  if (!folder) {
    const LocalTime now = localNow();
    const std::string plain = projectFolderName(label, now);
    const std::string withSeconds = projectFolderName(label, now, true);
    if (reserve(joinPath(base, plain))) co_return joinPath(base, plain);
    if (reserve(joinPath(base, withSeconds))) co_return joinPath(base, withSeconds);
    for (int n = 2; n < kNameTries; ++n) {
      const std::string path = joinPath(base, withSeconds + "-" + std::to_string(n));
      if (reserve(path)) co_return path;
    }
    throw RepositoryCloneException(kCannotCreate);
  }
  std::string name = *folder;
  for (int i = 0; i < kNameTries; ++i) {
    const std::string path = joinPath(base, name);
    if (reserve(path)) co_return path;
    if (!isGenerated()) {
      throw ProjectExistsException("“" + *folder + "” already exists. Choose it as an existing project.",
                                   fs.isDirectory(path) ? std::optional<std::string>(path) : std::nullopt);
    }
    name = nextGeneratedName(name);
  }
  throw RepositoryCloneException(kCannotCreate);
}

}  // namespace corvane
