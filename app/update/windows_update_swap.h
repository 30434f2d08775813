// One update of a versioned install (windows_install_layout.h): staging a
// downloaded archive into a private attempt folder beside the running
// version, the commit that moves it into place and rewrites the pointers
// under `launch-state.lock`, the relaunch through the launcher, and the
// clean-up of what earlier updates left behind.
//
//   WindowsUpdateSwap swap(root);
//   if (auto e = co_await swap.stage("1.4.13", zipPath)) return fail(*e);
//   if (auto e = swap.commit("1.4.13")) return swap.installChanged() ? halfDone(*e) : fail(*e);
//   co_await swap.relaunch(pid);
//
// Every step that can fail returns a short lower-case text; the running
// version's folder is never touched, and nothing follows a link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/install_file_system.h"
#include "app/update/update_archive.h"
#include "ui/foundation/future.h"

namespace corvane {

// An entry the clean-up may remove, as first seen.
struct CleanupCandidate {
  std::string path;
  EntryStatus status;
};

class WindowsUpdateSwap {
 public:
  struct Operations {
    // Unpacks on a one-shot background worker (extractUpdate by default).
    std::function<Future<std::optional<std::string>>(std::string archive, std::string attempt, std::string version)>
        unpack;
    // Starts a program detached; throws when it cannot.
    std::function<void(const std::string& program, const std::vector<std::string>& arguments)> startDetached;
  };

  // Takes the clean-up snapshot at once. `fs` outlives the swap.
  explicit WindowsUpdateSwap(std::string installRoot, InstallFileSystem& fs = LocalInstallFileSystem::instance(),
                             Operations operations = {}, UpdateArchiveLimits limits = {});

  const std::string& installRoot() const { return root_; }

  Future<std::optional<std::string>> stage(std::string version, std::string archivePath);
  // app/<V>.staging and Corvane.exe.new of the attempt; none until staged.
  std::optional<std::string> stagedFolder() const;
  std::optional<std::string> stagedLauncher() const;
  std::optional<std::string> stagedVersion() const;
  // Forgets the staging and deletes its attempt folder in the background.
  Future<void> discardStaged();

  // Synchronous; none on success.
  std::optional<std::string> commit(const std::string& version);
  // The commit has changed files of the install.
  bool installChanged() const { return installChanged_; }
  // Corvane.exe is no longer an ordinary file.
  bool launcherNeedsRepair() const;
  // Starts Corvane.exe --wait-pid <pid> detached.
  Future<void> relaunch(int64_t processId);

  const std::vector<CleanupCandidate>& cleanupSnapshot() const { return snapshot_; }
  // Claims and deletes each candidate in turn on background workers.
  Future<void> cleanUp();

 private:
  struct Staged {
    std::string attempt;
    std::string running;  // the version `current` named
    int64_t changeTime = 0;
    uint64_t fileId = 0;
    uint64_t size = 0;
    std::string version;
  };

  std::optional<std::string> replaceByRename(const std::string& name, const std::string& attempt);
  std::optional<std::string> restorePrevious(const std::optional<std::string>& kept);

  std::string root_;
  InstallFileSystem& fs_;
  Operations ops_;
  std::vector<CleanupCandidate> snapshot_;
  std::optional<Staged> staged_;
  bool installChanged_ = false;
};

// Moves `candidate` into a new `.update-cleanup-*` folder of the install
// root under the lock, when it may go; the claim folder or none.
std::optional<std::string> claimCleanupCandidate(const std::string& installRoot, const CleanupCandidate& candidate,
                                                 InstallFileSystem& fs);
// Deletes a claim folder of the install root; anything else is left alone.
void deleteClaimedTree(const std::string& installRoot, const std::string& claim, InstallFileSystem& fs);
// Deletes a `.update-*` attempt folder; anything else is left alone.
void deleteOwnedAttempt(const std::string& path, InstallFileSystem& fs);

}  // namespace corvane
