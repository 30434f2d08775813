// Where a new agent is to work: an existing git folder (in place or in a new
// worktree), a GitHub repository to clone, or a new folder named by the user
// or generated from a task or a label and the time. For this computer the
// folder is prepared here (`prepareLocal`); for other machines `payload` is
// merged into the daemon's creation request and the daemon prepares it.
//
//   auto request = ProjectFolderRequest::generated(localTimeOf(now), "Claude", {.task = task});
//   payload.merge(request.payload());
//   std::string folder = co_await request.prepareLocal(preparation, "Claude");
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/git_runner.h"
#include "app/core/github_repository.h"
#include "app/logging/log_text.h"
#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "ui/foundation/future.h"

namespace corvane {

// The wanted folder exists; `path` is it when it is a folder.
class ProjectExistsException : public RepositoryCloneException {
 public:
  ProjectExistsException(const std::string& message, std::optional<std::string> path)
      : RepositoryCloneException(message), path_(std::move(path)) {}
  const std::optional<std::string>& path() const { return path_; }

 private:
  std::optional<std::string> path_;
};

struct ProjectFolderRequest;

struct ClonedProject {
  std::string folder;
  std::optional<std::string> clonedVia = std::nullopt;  // the SSH host alias cloned through
};

// What a preparation on this computer reaches. The git folder and clone
// steps are given by their owners; a request that needs a missing one fails.
struct LocalProjectPreparation {
  FileSystem* fs = &LocalFileSystem::instance();
  const Environment* environment = &Environment::process();
  std::function<Future<std::string>(const ProjectFolderRequest& request, std::string baseFolder)> prepareGitProject = nullptr;
  std::function<Future<ClonedProject>(const GitHubRepository& repository, std::string baseFolder)> cloneRepository = nullptr;
};

struct GeneratedFolder {
  std::optional<std::string> task = std::nullopt;
  std::optional<std::string> name = std::nullopt;
};

// Fields never change once made: a changed name is a new request.
struct ProjectFolderRequest {
  std::optional<std::string> gitSource = std::nullopt;
  std::optional<std::string> branchRef = std::nullopt;
  std::optional<std::string> branchName = std::nullopt;
  bool worktree = false;
  bool existingBranch = false;
  bool placeholder = false;
  std::optional<GitHubRepository> repositoryUrl = std::nullopt;
  std::optional<std::string> projectName = std::nullopt;
  std::optional<std::string> label = std::nullopt;
  std::optional<LocalTime> generatedAt = std::nullopt;  // set only for generated names
  std::optional<std::string> task = std::nullopt;

  // A new folder named `name`, else after the task, else after the label
  // and the time.
  static ProjectFolderRequest generated(const LocalTime& at, std::string label, GeneratedFolder g = {});

  bool isGenerated() const { return generatedAt.has_value(); }
  std::optional<std::string> folderName() const;
  std::optional<std::string> agentName() const;
  // The daemon's fields: projectSource, gitSource, branchRef, branchName,
  // branchMode, repositoryUrl, projectName, projectNameMode.
  boost::json::object payload() const;
  // The generated name to try after `taken`.
  std::string nextGeneratedName(std::string_view taken) const;
  // The first generated name none of `existing` uses (case ignored).
  std::optional<std::string> availableGeneratedName(const std::vector<std::string>& existing) const;
  ProjectFolderRequest withGeneratedName(std::string name) const;

  // Prepares the folder on this computer under <home>/corvanes and answers
  // it. Fails with a RepositoryCloneException that carries the sentence to
  // show (a ProjectExistsException for a typed name that exists).
  Future<std::string> prepareLocal(const LocalProjectPreparation& with, std::string label = "corvane",
                                   std::function<void(const std::string& alias)> onClonedVia = nullptr) const;

};

}  // namespace corvane
