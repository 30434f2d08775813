// The keymap file's store: finds, reads, watches, writes and resets
// `keybindings.jsonc` and keeps the resolved keymap in force.
//
//   KeymapStore store(ids, corvaneDefaultBindings(), path, std::nullopt, fs, watcher);
//   store.reload();                      // never fails: errors become errorText()
//   store.editBindings([](auto& custom, auto& defaults) { return rebind(custom); });
//
// A bad file never replaces the keymap in force; the last good one stays
// and errorText() says why. The file's folders are watched (following
// symbolic links), and a change reloads 80 ms after the last event. Edits
// rewrite the file in its canonical form, first keeping a hand-edited text
// as "<file>.bak"; a keymap file that is a symbolic link is written through
// to the file it points at, so the link and the watches keep working.
// File work is small (128 KiB at most) and runs on the loop thread; the
// returned futures are complete when the calls return.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/environment.h"
#include "app/platform/file_system.h"
#include "app/platform/folder_watcher.h"
#include "app/shortcuts/resolved_keymap.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

class KeymapStore final : public Controller {
 public:
  using Edit = std::function<std::vector<KeyBinding>(const std::vector<KeyBinding>& custom,
                                                     const std::vector<KeyBinding>& defaults)>;

  KeymapStore(std::set<std::string> commandIds, std::vector<KeyBinding> defaults, std::string file,
              std::optional<std::string> legacyFile, FileSystem& fs, FolderWatcher& watcher);
  ~KeymapStore() override;

  // Windows: %APPDATA%\corvane\keybindings.jsonc, else the configuration
  // path. Elsewhere the configuration path. Fails with FileSystemError "No
  // home directory for keyboard configuration".
  static std::string defaultPath(const Environment& env, bool windows);
  // $XDG_CONFIG_HOME/corvane/keybindings.jsonc when absolute, else the home
  // folder's .config/corvane/keybindings.jsonc; none without a home folder.
  static std::optional<std::string> configurationPath(const Environment& env, bool windows);

  const std::string& file() const { return file_; }
  const std::optional<std::string>& legacyFile() const { return legacyFile_; }
  const std::vector<KeyBinding>& defaults() const { return defaults_; }
  const std::set<std::string>& commandIds() const { return commandIds_; }
  const std::shared_ptr<const ResolvedKeymap>& current() const { return current_; }
  const std::optional<std::string>& loadError() const { return error_; }
  const std::optional<std::string>& watchError() const { return watchError_; }
  // The load error, else the watch error.
  std::optional<std::string> errorText() const { return error_ ? error_ : watchError_; }
  bool hasOverrides() const { return hasOverrides_; }
  int generation() const { return generation_; }
  // A reload waits for its delay (after a change event or a watch failure).
  bool reloadPending() const { return reloadTimer_.isActive(); }

  Future<void> reload(bool fromWatcher = false);
  // Creates the file (copying the legacy file, else the empty template)
  // when it is missing or empty, reloads, and gives the file's path.
  Future<std::string> ensureFile();
  // Fails with the file's parse error or the edit's resolution error;
  // nothing is written then.
  Future<void> editBindings(Edit edit);
  Future<void> resetAll();

 private:
  void doReload(bool fromWatcher);
  std::string readSource(const std::optional<std::string>& path) const;
  void updateWatches();
  void refreshWatches();
  void onEvent(const FolderEvent& e);
  void onLost(const std::string& folder, const std::string& error);
  void scheduleReload(Duration delay);
  bool related(const std::string& path) const;
  void write(const std::string& text);

  std::string file_;
  std::optional<std::string> legacyFile_;
  std::vector<KeyBinding> defaults_;
  std::set<std::string> commandIds_;
  FileSystem& fs_;
  FolderWatcher& watcher_;
  std::shared_ptr<const ResolvedKeymap> current_;
  std::string signature_;
  std::optional<std::string> error_;
  std::optional<std::string> watchError_;
  int generation_ = 0;
  int watchFailures_ = 0;
  std::map<std::string, std::unique_ptr<FolderWatch>> watches_;
  std::set<std::string> relatedPaths_;
  Timer reloadTimer_;
  bool hasOverrides_ = false;
};

// One line per binding in force, per context: the keymap's signature.
std::string describeKeymap(const ResolvedKeymap& keymap);

}  // namespace corvane
