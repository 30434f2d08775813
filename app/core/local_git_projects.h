// The git facts of project folders on this computer, read without running
// git: the nearest `.git` entry up from the folder, then `HEAD`, `commondir`
// and `config` of git's own layout. The folders whose files a reading used
// are watched, so a branch switch outside the application is followed
// 100 ms later.
//
//   LocalGitProjects projects([&] { apply(); }, &watcher);
//   projects.read("/home/ada/shop");
//   if (auto p = projects.projectOf("/home/ada/shop")) show(p->branch);
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/core/agent_project.h"
#include "app/platform/file_system.h"
#include "app/platform/folder_watcher.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"

namespace corvane {

// "host[:port]/path" of a git remote address (web or short SSH form), the
// port only when it is not the scheme's usual one; none for other schemes
// or an empty path. User names and passwords never reach it.
std::optional<std::string> canonicalGitRemote(std::string_view address);

class LocalGitProjects {
 public:
  static constexpr std::size_t kMostEntries = 256;

  // `watcher` may be null: folders are then read again only after a minute.
  LocalGitProjects(std::function<void()> onChange, FileSystem& fs = LocalFileSystem::instance(),
                   FolderWatcher* watcher = nullptr);
  ~LocalGitProjects();
  LocalGitProjects(const LocalGitProjects&) = delete;
  LocalGitProjects& operator=(const LocalGitProjects&) = delete;

  // Makes the folder's facts current; a folder read within the last minute
  // is kept (its watches keep it current). Relative paths are ignored.
  Future<void> read(const std::string& folder);
  // The project last read for `folder` (as given to `read`).
  std::optional<AgentProject> projectOf(const std::string& folder) const;
  std::size_t size() const { return order_.size(); }

 private:
  struct Entry;
  void readNow(const std::shared_ptr<Entry>& entry);
  void watchWanted(const std::shared_ptr<Entry>& entry);
  void readSoon(const std::shared_ptr<Entry>& entry);
  void publish(Entry& entry, std::optional<AgentProject> project);
  std::optional<AgentProject> readFolder(Entry& entry);
  std::optional<std::string> gitFile(const std::string& path) const;

  std::function<void()> onChange_;
  FileSystem& fs_;
  FolderWatcher* watcher_;
  std::list<std::string> order_;  // oldest first
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace corvane
