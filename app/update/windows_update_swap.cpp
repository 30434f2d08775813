#include "app/update/windows_update_swap.h"

#include <algorithm>

#include "app/update/detached_process.h"
#include "app/update/windows_install_layout.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

const char* const kLauncher = "Corvane.exe";
const char* const kIcon = "Corvane.ico";
const char* const kDesktopExe = "corvane-desktop.exe";
const char* const kLeftovers[] = {"Corvane.exe.new", "Corvane.exe.old", "Corvane.ico.new", "Corvane.ico.old"};

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::vector<CleanupCandidate> snapshotCleanup(const std::string& root, const InstallFileSystem& fs) {
  std::vector<CleanupCandidate> out;
  try {
    const std::string app = joinPath(root, "app");
    if (!fs.ordinaryDirectory(app)) return {};
    for (const std::string& name : fs.list(app)) {
      const std::string path = joinPath(app, name);
      if (auto s = fs.status(path)) out.push_back({path, *s});
    }
    for (const char* name : kLeftovers) {
      const std::string path = joinPath(root, name);
      if (auto s = fs.status(path)) out.push_back({path, *s});
    }
  } catch (const FileSystemError&) {
    return {};
  }
  return out;
}

// The version `current` names, when it is usable to run: app/<F> an
// ordinary folder holding an ordinary corvane-desktop.exe.
std::optional<std::string> usableCurrent(const std::string& root, const InstallFileSystem& fs) {
  const std::string app = joinPath(root, "app");
  if (!fs.ordinaryDirectory(root) || !fs.ordinaryDirectory(app)) return std::nullopt;
  auto f = readInstallPointer(joinPath(root, "current"), fs);
  if (!f) return std::nullopt;
  const std::string dir = joinPath(app, *f);
  if (!fs.ordinaryDirectory(dir) || !fs.ordinaryFile(joinPath(dir, kDesktopExe))) return std::nullopt;
  return f;
}

}  // namespace

WindowsUpdateSwap::WindowsUpdateSwap(std::string installRoot, InstallFileSystem& fs, Operations operations,
                                     UpdateArchiveLimits limits)
    : root_(std::move(installRoot)), fs_(fs), ops_(std::move(operations)) {
  if (!ops_.unpack) {
    ops_.unpack = [&fs, limits](std::string archive, std::string attempt, std::string version) {
      return runInBackground([&fs, limits, archive, attempt, version] {
        return extractUpdate(archive, attempt, version, fs, limits);
      });
    };
  }
  if (!ops_.startDetached) ops_.startDetached = startDetachedProcess;
  snapshot_ = snapshotCleanup(root_, fs_);
}

std::optional<std::string> WindowsUpdateSwap::stagedFolder() const {
  if (!staged_) return std::nullopt;
  return joinPath(joinPath(staged_->attempt, "app"), staged_->version + ".staging");
}

std::optional<std::string> WindowsUpdateSwap::stagedLauncher() const {
  if (!staged_) return std::nullopt;
  return joinPath(staged_->attempt, "Corvane.exe.new");
}

std::optional<std::string> WindowsUpdateSwap::stagedVersion() const {
  if (!staged_) return std::nullopt;
  return staged_->version;
}

Future<std::optional<std::string>> WindowsUpdateSwap::stage(std::string version, std::string archivePath) {
  if (!windowsPackageVersion(version)) co_return "\"" + version + "\" is not a Windows package version";
  if (staged_) co_return std::string("an update is already staged");
  const std::string app = joinPath(root_, "app");
  auto running = usableCurrent(root_, fs_);
  if (!running || !fs_.ordinaryFile(joinPath(root_, kLauncher))) {
    co_return std::string("the current Corvane install is not usable");
  }
  if (version == *running) co_return "Corvane " + version + " is already the one in use";
  if (!windowsVersionGt(version, *running)) co_return "Corvane " + version + " is not newer than " + *running;
  if (fs_.existsNoFollow(joinPath(app, version))) co_return "app/" + version + " already exists";
  if (!fs_.ordinaryDirectory(root_) || !fs_.ordinaryDirectory(app)) {
    co_return std::string("the install app folder is not an ordinary directory");
  }
  const std::string runningExe = joinPath(joinPath(app, *running), kDesktopExe);
  std::optional<EntryStatus> before;
  try {
    before = fs_.status(runningExe);
  } catch (const FileSystemError&) {
  }
  if (!before || before->type != EntryType::File) co_return std::string("the current version changed before staging");
  std::string attempt;
  try {
    attempt = fs_.createTempDirectory(app, ".update-");
  } catch (const FileSystemError& e) {
    co_return std::string("could not create update staging: ") + e.what();
  }

  std::optional<std::string> error;
  try {
    auto unpacking = ops_.unpack(archivePath, attempt, version);
    error = co_await unpacking;
    if (!error) {
      const std::string stagedDir = joinPath(joinPath(attempt, "app"), version + ".staging");
      if (!fs_.ordinaryFile(joinPath(stagedDir, kDesktopExe))) {
        error = "the update has no corvane-desktop.exe";
      } else if (!fs_.ordinaryFile(joinPath(attempt, "Corvane.exe.new"))) {
        error = "the update has no Corvane.exe";
      } else if (!fs_.ordinaryFile(joinPath(attempt, "Corvane.ico.new"))) {
        error = "the update has no Corvane.ico";
      } else {
        auto still = usableCurrent(root_, fs_);
        auto now = fs_.status(runningExe);
        if (still != running || !now || now->changeTime != before->changeTime || now->fileId != before->fileId ||
            now->size != before->size) {
          error = "the current version changed while staging";
        }
      }
    }
  } catch (const std::exception& e) {
    error = std::string("could not unpack the update: ") + e.what();
  }
  if (error) {
    InstallFileSystem& fs = fs_;
    auto deleting = runInBackground([&fs, attempt] { deleteOwnedAttempt(attempt, fs); });
    try {
      co_await deleting;
    } catch (const std::exception&) {
    }
    co_return error;
  }
  staged_ = Staged{attempt, *running, before->changeTime, before->fileId, before->size, version};
  co_return std::nullopt;
}

Future<void> WindowsUpdateSwap::discardStaged() {
  if (!staged_) co_return;
  const std::string attempt = staged_->attempt;
  staged_.reset();
  InstallFileSystem& fs = fs_;
  auto deleting = runInBackground([&fs, attempt] { deleteOwnedAttempt(attempt, fs); });
  try {
    co_await deleting;
  } catch (const FileSystemError&) {
  }
}

bool WindowsUpdateSwap::launcherNeedsRepair() const { return !fs_.ordinaryFile(joinPath(root_, kLauncher)); }

std::optional<std::string> WindowsUpdateSwap::replaceByRename(const std::string& name, const std::string& attempt) {
  const std::string live = joinPath(root_, name);
  const std::string old = live + ".old";
  bool moved = false;
  try {
    if (fs_.ordinaryFile(live)) {
      fs_.renameNoReplace(live, old);
      moved = true;
    }
    fs_.renameNoReplace(joinPath(attempt, name + ".new"), live);
    return std::nullopt;
  } catch (const FileSystemError& first) {
    if (moved && !fs_.existsNoFollow(live)) {
      try {
        fs_.renameNoReplace(old, live);
      } catch (const FileSystemError& second) {
        return "could not replace " + name + ": " + first.what() + "; old launcher/icon kept at " + old +
               " because restore failed: " + second.what();
      }
    }
    return "could not replace " + name + ": " + first.what();
  }
}

std::optional<std::string> WindowsUpdateSwap::restorePrevious(const std::optional<std::string>& kept) {
  const std::string previous = joinPath(root_, "previous");
  try {
    if (!kept) {
      if (fs_.existsNoFollow(previous)) fs_.removeFile(previous);
    } else {
      writeBytesAtomically(previous, *kept, fs_);
    }
    return std::nullopt;
  } catch (const FileSystemError& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> WindowsUpdateSwap::commit(const std::string& version) {
  if (!staged_ || staged_->version != version) return "nothing is staged for " + version;
  const std::string app = joinPath(root_, "app");
  const char* const notOrdinary = "the install root or app folder is not an ordinary directory";
  if (!fs_.ordinaryDirectory(root_) || !fs_.ordinaryDirectory(app)) return std::string(notOrdinary);
  const Staged s = *staged_;
  std::unique_ptr<FileLock> lock;
  std::optional<std::string> keptPrevious;
  try {
    lock = fs_.tryLock(joinPath(root_, "launch-state.lock"));
    if (!lock) {
      return std::string("could not lock or inspect the install: launch-state.lock is held by another Corvane");
    }
    if (!fs_.ordinaryDirectory(root_) || !fs_.ordinaryDirectory(app)) return std::string(notOrdinary);
    if (readInstallPointer(joinPath(root_, "current"), fs_) != s.running) {
      return std::string("current changed since staging");
    }
    const std::string runningDir = joinPath(app, s.running);
    const std::string runningExe = joinPath(runningDir, kDesktopExe);
    if (!fs_.ordinaryFile(runningExe)) return std::string("the running version is no longer usable");
    if (!fs_.ordinaryDirectory(runningDir)) return std::string("the running version is not an ordinary directory");
    auto now = fs_.status(runningExe);
    if (!now || now->changeTime != s.changeTime || now->fileId != s.fileId || now->size != s.size) {
      return std::string("the running version changed since staging");
    }
    const std::string target = joinPath(app, version);
    if (fs_.status(target)) return "app/" + version + " already exists";
    const std::string stagedDir = *stagedFolder();
    if (!fs_.ordinaryDirectory(s.attempt) || !fs_.ordinaryDirectory(joinPath(s.attempt, "app")) ||
        !fs_.ordinaryDirectory(stagedDir) || !fs_.ordinaryFile(joinPath(stagedDir, kDesktopExe)) ||
        !fs_.ordinaryFile(joinPath(s.attempt, "Corvane.exe.new")) ||
        !fs_.ordinaryFile(joinPath(s.attempt, "Corvane.ico.new")) || !fs_.ordinaryFile(joinPath(root_, kLauncher)) ||
        !fs_.ordinaryFile(joinPath(root_, "current"))) {
      return std::string("the staged or installed update files changed");
    }
    for (const char* name : {kLauncher, kIcon}) {
      const std::string live = joinPath(root_, name);
      if (fs_.status(live + ".old")) return std::string(name) + ".old still exists; reopen Corvane to clean up first";
      auto st = fs_.status(live);
      if (st && st->type != EntryType::File) return std::string(name) + " is not an ordinary file";
    }
    const std::string previous = joinPath(root_, "previous");
    if (auto p = fs_.status(previous)) {
      if (p->type != EntryType::File) return std::string("previous is not an ordinary file");
      keptPrevious = fs_.readFile(previous);
    }
    try {
      fs_.renameNoReplace(stagedDir, target);
    } catch (const FileSystemError& e) {
      return "could not move " + version + " into place: " + e.what();
    }
  } catch (const FileSystemError& e) {
    return std::string("could not lock or inspect the install: ") + e.what();
  }
  installChanged_ = true;
  for (const char* name : {kLauncher, kIcon}) {
    if (auto error = replaceByRename(name, s.attempt)) return error;
  }
  try {
    writePointer(joinPath(root_, "previous"), s.running, fs_);
  } catch (const FileSystemError& e) {
    return std::string("could not write previous: ") + e.what();
  }
  try {
    writePointer(joinPath(root_, "current"), version, fs_);
  } catch (const FileSystemError& e) {
    std::string text = std::string("could not write current: ") + e.what();
    if (auto restoreError = restorePrevious(keptPrevious)) text += "; previous restore failed: " + *restoreError;
    return text;
  }
  return std::nullopt;
}

Future<void> WindowsUpdateSwap::relaunch(int64_t processId) {
  ops_.startDetached(joinPath(root_, kLauncher), {"--wait-pid", std::to_string(processId)});
  co_return;
}

Future<void> WindowsUpdateSwap::cleanUp() {
  InstallFileSystem& fs = fs_;
  const std::string root = root_;
  const std::vector<CleanupCandidate> candidates = snapshot_;
  for (const CleanupCandidate& candidate : candidates) {
    auto claiming = runInBackground([&fs, root, candidate] { return claimCleanupCandidate(root, candidate, fs); });
    std::optional<std::string> claim = co_await claiming;
    if (!claim) continue;
    const std::string folder = *claim;
    auto deleting = runInBackground([&fs, root, folder] { deleteClaimedTree(root, folder, fs); });
    try {
      co_await deleting;
    } catch (const FileSystemError&) {
    }
  }
}

std::optional<std::string> claimCleanupCandidate(const std::string& root, const CleanupCandidate& candidate,
                                                 InstallFileSystem& fs) {
  std::optional<std::string> claim;
  try {
    if (!usableCurrent(root, fs)) return std::nullopt;
    auto lock = fs.tryLock(joinPath(root, "launch-state.lock"));
    if (!lock) return std::nullopt;
    auto current = usableCurrent(root, fs);
    if (!current) return std::nullopt;
    auto previous = readInstallPointer(joinPath(root, "previous"), fs);
    const std::string parent = parentPath(candidate.path);
    const std::string name = baseName(candidate.path);
    if (parent == joinPath(root, "app")) {
      const std::string lower = lowerAsciiName(name);
      if (lower == lowerAsciiName(*current) || (previous && lower == lowerAsciiName(*previous))) return std::nullopt;
    } else if (parent == root) {
      if (std::find(std::begin(kLeftovers), std::end(kLeftovers), name) == std::end(kLeftovers)) return std::nullopt;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 &&
          !fs.ordinaryFile(joinPath(root, name.substr(0, name.size() - 4)))) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
    auto now = fs.status(candidate.path);
    if (!now || now->type != candidate.status.type || now->changeTime != candidate.status.changeTime ||
        now->fileId != candidate.status.fileId || now->linkTarget != candidate.status.linkTarget) {
      return std::nullopt;
    }
    claim = fs.createTempDirectory(root, ".update-cleanup-");
    fs.renameNoReplace(candidate.path, joinPath(*claim, "entry"));
    return claim;
  } catch (const FileSystemError&) {
    return claim;
  }
}

void deleteClaimedTree(const std::string& root, const std::string& claim, InstallFileSystem& fs) {
  if (parentPath(claim) != root || !startsWith(baseName(claim), ".update-cleanup-")) return;
  if (!fs.ordinaryDirectory(root) || !fs.ordinaryDirectory(claim)) return;
  deleteTreeNoFollow(claim, fs);
}

void deleteOwnedAttempt(const std::string& path, InstallFileSystem& fs) {
  if (!startsWith(baseName(path), ".update-")) return;
  if (!fs.ordinaryDirectory(parentPath(path)) || !fs.ordinaryDirectory(path)) return;
  deleteTreeNoFollow(path, fs);
}

}  // namespace corvane
