#include "app/shortcuts/app_keymap.h"

#include "app/shortcuts/default_bindings.h"

namespace corvane {

AppKeymap::AppKeymap(KeymapStore* store) : store_(store) {
  if (store_)
    subscription_ = ListenerSubscription(*store_, [this] {
      ++revision_;
      notifyListeners();
    });
}

AppKeymap::~AppKeymap() = default;

std::unique_ptr<KeymapStore> AppKeymap::fileStore(const Environment& env, bool windows, FileSystem& fs,
                                                  FolderWatcher& watcher) {
  std::string file = KeymapStore::defaultPath(env, windows);
  std::optional<std::string> legacy = KeymapStore::configurationPath(env, windows);
  if (legacy && (*legacy == file || !fs.exists(*legacy))) legacy.reset();
  auto ids = corvaneCommandIds();
  return std::make_unique<KeymapStore>(std::set<std::string>(ids.begin(), ids.end()), corvaneDefaultBindings(), file,
                                       legacy, fs, watcher);
}

std::shared_ptr<const ResolvedKeymap> AppKeymap::current() const {
  return store_ ? store_->current() : corvaneDefaultKeymap();
}

std::optional<std::string> AppKeymap::error() const { return store_ ? store_->errorText() : std::nullopt; }

std::vector<KeyBinding> AppKeymap::bindings(const std::string& command, KeymapContext context) const {
  std::vector<KeyBinding> out;
  for (const KeyBinding& b : current()->bindingsFor(context))
    if (b.command() == command) out.push_back(b);
  return out;
}

std::optional<std::string> AppKeymap::hint(const std::string& command, KeymapContext context) const {
  for (const KeyBinding& b : current()->bindingsFor(context))
    if (b.command() == command && !b.outsideTerminal()) return describeKeyBinding(b);
  return std::nullopt;
}

Future<void> AppKeymap::start() {
  if (store_) {
    auto loaded = store_->reload();
    co_await loaded;
  }
}

void AppKeymap::dispose() {
  subscription_.cancel();
  ChangeNotifier::dispose();
}

}  // namespace corvane
