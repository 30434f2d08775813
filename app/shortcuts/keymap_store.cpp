#include "app/shortcuts/keymap_store.h"

#include <filesystem>
#include <system_error>

#include "app/core/home_dir.h"
#include "app/platform/process_launcher.h"
#include "app/shortcuts/keymap_format_error.h"

namespace corvane {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

bool isAbsoluteIn(const std::string& p, bool windows) {
  if (!windows) return !p.empty() && p[0] == '/';
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

std::string joinIn(bool windows, std::string base, std::initializer_list<const char*> parts) {
  char sep = windows ? '\\' : '/';
  for (const char* part : parts) {
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += sep;
    base += part;
  }
  return base;
}

std::optional<std::string> setValue(const Environment& env, const char* name) {
  auto v = env.get(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// Not found, as the system reports a missing file or a missing folder on its path.
bool isNotFound(const FileSystemError& e) {
  std::error_code code(e.code(), std::generic_category());
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

bool isBlank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string normal(const std::string& p) { return stdfs::path(p).lexically_normal().string(); }

std::string realPath(const std::string& p) {
  std::error_code ec;
  stdfs::path r = stdfs::canonical(p, ec);
  if (ec) throw FileSystemError("resolve " + p + ": " + ec.message(), p, ec.value());
  return r.string();
}

bool isRoot(const stdfs::path& p) { return p == p.root_path(); }

}  // namespace

std::string describeKeymap(const ResolvedKeymap& keymap) {
  std::string out;
  for (KeymapContext c : kKeymapContexts)
    for (const KeyBinding& b : keymap.bindingsFor(c)) {
      if (!out.empty()) out += '\n';
      out += std::string(keymapContextName(c)) + ":" + b.text() + ":" + b.command().value_or("") + ":" +
             (b.custom() ? "true" : "false");
    }
  return out;
}

KeymapStore::KeymapStore(std::set<std::string> commandIds, std::vector<KeyBinding> defaults, std::string file,
                         std::optional<std::string> legacyFile, FileSystem& fs, FolderWatcher& watcher)
    : file_(std::move(file)), legacyFile_(std::move(legacyFile)), defaults_(std::move(defaults)),
      commandIds_(std::move(commandIds)), fs_(fs), watcher_(watcher),
      current_(std::make_shared<const ResolvedKeymap>(defaults_, KeymapConfig{})),
      signature_(describeKeymap(*current_)) {}

KeymapStore::~KeymapStore() = default;

std::optional<std::string> KeymapStore::configurationPath(const Environment& env, bool windows) {
  if (auto xdg = setValue(env, "XDG_CONFIG_HOME"); xdg && isAbsoluteIn(*xdg, windows))
    return joinIn(windows, *xdg, {"corvane", "keybindings.jsonc"});
  if (auto home = maybeHomeDir(env, windows)) return joinIn(windows, *home, {".config", "corvane", "keybindings.jsonc"});
  return std::nullopt;
}

std::string KeymapStore::defaultPath(const Environment& env, bool windows) {
  if (windows)
    if (auto appData = setValue(env, "APPDATA"); appData && isAbsoluteIn(*appData, true))
      return joinIn(true, *appData, {"corvane", "keybindings.jsonc"});
  if (auto p = configurationPath(env, windows)) return *p;
  throw FileSystemError("No home directory for keyboard configuration", "", 0);
}

std::string KeymapStore::readSource(const std::optional<std::string>& path) const {
  const std::string& p = path ? *path : file_;
  std::optional<std::string> bytes;
  try {
    bytes = fs_.readFileLimited(p, kKeymapFileLimit);
  } catch (const FileSystemError& e) {
    std::error_code code(e.code(), std::generic_category());
    if (code == std::errc::file_too_large) throw KeymapFormatError("Keyboard config exceeds 128 KiB");
    if (!isNotFound(e)) throw;
  }
  if (!bytes) {
    if (!path && legacyFile_) return readSource(legacyFile_);
    return "";
  }
  if (!isValidUtf8(*bytes)) throw KeymapFormatError("Keyboard config is not valid UTF-8");
  return *bytes;
}

Future<void> KeymapStore::reload(bool fromWatcher) {
  doReload(fromWatcher);
  co_return;
}

void KeymapStore::doReload(bool fromWatcher) {
  if (!fromWatcher) watchFailures_ = 0;
  int g = ++generation_;
  std::optional<std::string> oldText = errorText();
  refreshWatches();
  if (generation_ != g) return;
  bool changed = false;
  try {
    KeymapConfig config = KeymapConfig::parse(readSource(std::nullopt), commandIds_);
    auto keymap = std::make_shared<const ResolvedKeymap>(defaults_, config);
    bool overrides = !config.bindings.empty();
    changed = overrides != hasOverrides_;
    hasOverrides_ = overrides;
    std::string signature = describeKeymap(*keymap);
    if (signature != signature_) {
      current_ = std::move(keymap);
      signature_ = std::move(signature);
      changed = true;
    }
    error_.reset();
  } catch (const std::exception& e) {
    const auto* format = dynamic_cast<const KeymapFormatError*>(&e);
    error_ = "Keyboard config: " + std::string(format ? format->what() : e.what());
  }
  if (changed || errorText() != oldText) notifyListeners();
}

void KeymapStore::refreshWatches() {
  try {
    updateWatches();
  } catch (const std::exception& e) {
    watchError_ = "Could not watch keyboard config: " + std::string(e.what());
    ++watchFailures_;
    if (watchFailures_ <= 3) scheduleReload(watchFailures_ * 200ms);
  }
}

void KeymapStore::updateWatches() {
  std::set<std::string> r;
  std::vector<std::string> roots = {file_};
  if (legacyFile_) roots.push_back(*legacyFile_);
  for (const std::string& root : roots) {
    std::string p = normal(stdfs::absolute(root).string());
    r.insert(p);
    std::string cur = p;
    for (int hops = 0; hops < 8; ++hops) {
      std::error_code ec;
      if (!stdfs::is_symlink(cur, ec) || ec) break;
      stdfs::path target = stdfs::read_symlink(cur, ec);
      if (ec) break;
      if (target.is_relative()) target = stdfs::path(cur).parent_path() / target;
      std::string next = normal(target.string());
      if (!r.insert(next).second) break;
      cur = next;
    }
    std::error_code ec;
    stdfs::path real = stdfs::weakly_canonical(p, ec);
    if (!ec) r.insert(normal(real.string()));
  }
  std::set<std::string> w;
  for (const std::string& p : std::set<std::string>(r)) {
    stdfs::path f = stdfs::path(p).parent_path();
    stdfs::path e = f;
    std::error_code ec;
    while (!isRoot(e) && !stdfs::is_directory(e, ec)) e = e.parent_path();
    if (isRoot(e)) continue;
    std::string realE = realPath(e.string());
    w.insert(realE);
    r.insert(normal((stdfs::path(realE) / stdfs::path(p).lexically_relative(e)).string()));
    if (e == f && !isRoot(f.parent_path())) w.insert(realPath(f.parent_path().string()));
  }
  relatedPaths_ = std::move(r);
  for (auto it = watches_.begin(); it != watches_.end();)
    it = w.count(it->first) ? std::next(it) : watches_.erase(it);
  if (w.empty()) watchError_ = "Create the keyboard config directory to enable automatic reload.";
  else watchError_.reset();
  for (const std::string& folder : w) {
    if (watches_.count(folder)) continue;
    try {
      watches_[folder] = watcher_.watch(
          folder, [this](const FolderEvent& e) { onEvent(e); },
          [this, folder](std::string error) { onLost(folder, error); });
    } catch (const std::exception& e) {
      watchError_ = "Could not watch keyboard config: " + std::string(e.what());
    }
  }
}

bool KeymapStore::related(const std::string& path) const {
  std::string p = normal(stdfs::absolute(path).string());
  if (relatedPaths_.count(p)) return true;
  std::string prefix = p + "/";
  auto it = relatedPaths_.lower_bound(prefix);
  return it != relatedPaths_.end() && it->compare(0, prefix.size(), prefix) == 0;
}

void KeymapStore::onEvent(const FolderEvent& e) {
  bool moved = e.kind == FolderEvent::Kind::move && e.destination && related(*e.destination);
  if (!related(e.path) && !moved) return;
  if (e.isFolder && e.kind != FolderEvent::Kind::remove) {
    std::string p = normal(stdfs::absolute(e.path).string());
    for (auto it = watches_.begin(); it != watches_.end();) {
      bool inside = it->first == p || it->first.starts_with(p + "/");
      it = inside ? watches_.erase(it) : std::next(it);
    }
  }
  watchFailures_ = 0;
  scheduleReload(80ms);
}

void KeymapStore::onLost(const std::string& folder, const std::string& error) {
  auto it = watches_.find(folder);
  if (it == watches_.end()) return;
  watches_.erase(it);
  watchError_ = "Keyboard config watch stopped. Reload to retry" + (error.empty() ? std::string(".") : ": " + error);
  notifyListeners();
  ++watchFailures_;
  if (watchFailures_ <= 3) scheduleReload(watchFailures_ * 200ms);
}

void KeymapStore::scheduleReload(Duration delay) {
  reloadTimer_ = startTimer(delay, [this] {
    reloadTimer_ = Timer();
    doReload(true);
  });
}

void KeymapStore::write(const std::string& text) {
  std::string target = file_;
  std::error_code ec;
  if (stdfs::is_symlink(file_, ec)) {
    // Write through the link: its target is replaced, the link stays.
    stdfs::path resolved = stdfs::weakly_canonical(file_, ec);
    if (!ec) target = resolved.string();
  }
  fs_.createDirectories(parentPath(target));
  fs_.replaceFile(target, text);
}

Future<std::string> KeymapStore::ensureFile() {
  std::optional<std::string> legacy;
  if (legacyFile_ && !fs_.exists(file_)) {
    try {
      legacy = fs_.readFileLimited(*legacyFile_, kKeymapFileLimit);
    } catch (const FileSystemError& e) {
      if (!isNotFound(e)) throw;
    }
  }
  fs_.createDirectories(parentPath(file_));
  {
    auto lock = fs_.tryLock(file_);
    if (lock && fs_.fileSize(file_).value_or(0) == 0)
      fs_.appendFile(file_, legacy && !legacy->empty() ? *legacy : keymapFileSource({}, commandIds_), true);
  }
  doReload(false);
  co_return file_;
}

Future<void> KeymapStore::editBindings(Edit edit) {
  std::string text = readSource(std::nullopt);
  std::vector<KeyBinding> old = KeymapConfig::parse(text, commandIds_).bindings;
  KeymapConfig next{edit(old, defaults_)};
  ResolvedKeymap check(defaults_, next);
  fs_.createDirectories(parentPath(file_));
  if (!isBlank(text) && text != keymapFileSource(old, commandIds_)) fs_.replaceFile(file_ + ".bak", text);
  write(keymapFileSource(next.bindings, commandIds_));
  doReload(false);
  co_return;
}

Future<void> KeymapStore::resetAll() {
  std::string text = readSource(std::nullopt);
  std::string empty = keymapFileSource({}, commandIds_);
  if (!isBlank(text) && text != empty) {
    fs_.createDirectories(parentPath(file_));
    fs_.replaceFile(file_ + ".bak", text);
    write(empty);
  }
  doReload(false);
  co_return;
}

}  // namespace corvane
