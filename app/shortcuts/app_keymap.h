// The keymap every screen reads: the store's keymap in force, or the
// built-in defaults when there is no store.
//
//   AppKeymap keymap(&store);
//   keymap.start();                       // the first load of the file
//   keymap.hint("pane.zoom");             // "Ctrl+Shift+Z"
//
// Each change notification of the store counts `revision` up by one and
// notifies this keymap's listeners. Disposing it never disposes the store.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts/keymap_store.h"
#include "ui/foundation/change_notifier.h"

namespace corvane {

class AppKeymap final : public ChangeNotifier {
 public:
  explicit AppKeymap(KeymapStore* store = nullptr);
  ~AppKeymap() override;

  // The process's store: the keymap file at its default path, the legacy
  // file when it exists and differs from it. Fails when there is no home.
  static std::unique_ptr<KeymapStore> fileStore(const Environment& env, bool windows, FileSystem& fs,
                                                FolderWatcher& watcher);

  KeymapStore* store() const { return store_; }
  int revision() const { return revision_; }
  std::shared_ptr<const ResolvedKeymap> current() const;
  std::optional<std::string> error() const;
  // The bindings of the command in force in the context, in order.
  std::vector<KeyBinding> bindings(const std::string& command, KeymapContext context) const;
  // The first non-alias binding's display text in `context`.
  std::optional<std::string> hint(const std::string& command,
                                  KeymapContext context = KeymapContext::workspace) const;
  Future<void> start();
  void dispose() override;

 private:
  KeymapStore* store_;
  ListenerSubscription subscription_;
  int revision_ = 0;
};

}  // namespace corvane
