#include "app/core/local_git_projects.h"

#include <boost/json/object.hpp>
#include <filesystem>
#include <vector>

#include "app/core/text_units.h"
#include "app/core/uri_text.h"
#include "app/platform/process_launcher.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace {

constexpr Duration kFreshFor = std::chrono::seconds(60);
constexpr Duration kPause = std::chrono::milliseconds(100);
constexpr Duration kWatchRetry = std::chrono::seconds(60);
constexpr int kMostLevels = 32;
constexpr uint64_t kLargestGitFile = 65536;

namespace fsys = std::filesystem;

std::string normalFolder(const std::string& path) {
  std::string n = fsys::path(path).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

MonoTime gitNow() { return Loop::current().clock().now(); }

bool isGitDirectory(const std::string& path) {
  std::error_code ec;
  return fsys::is_directory(path, ec);  // links followed
}

bool isGitFile(const std::string& path) {
  std::error_code ec;
  return fsys::is_regular_file(path, ec);
}

std::vector<std::string_view> configLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(trimWhiteSpace(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// "key = value" with the key matched ignoring case; the value trimmed.
std::optional<std::string_view> configValue(std::string_view line, std::string_view key) {
  if (line.size() < key.size() || toLowerAscii(line.substr(0, key.size())) != key) return std::nullopt;
  std::string_view rest = trimWhiteSpace(line.substr(key.size()));
  if (!rest.starts_with('=')) return std::nullopt;
  return trimWhiteSpace(rest.substr(1));
}

std::optional<std::string> branchMark(std::string_view config, const std::string& branch) {
  const std::string header = "[branch \"" + branch + "\"]";
  bool counting = false;
  for (std::string_view line : configLines(config)) {
    if (line.starts_with('[')) {
      counting = line == header;
      continue;
    }
    if (!counting) continue;
    if (auto value = configValue(line, "corvane"); value && !value->empty() && !hasWhiteSpace(*value)) {
      return std::string(*value);
    }
  }
  return std::nullopt;
}

bool originHeader(std::string_view line) {
  std::string l = toLowerAscii(line);
  if (!l.starts_with("[remote") || !l.ends_with("]")) return false;
  std::string_view inner(l);
  inner = inner.substr(7, inner.size() - 8);
  if (inner.empty() || !(inner[0] == ' ' || inner[0] == '\t')) return false;
  return trimWhiteSpace(inner) == "\"origin\"";
}

std::optional<std::string> originOf(std::string_view config) {
  bool counting = false;
  for (std::string_view line : configLines(config)) {
    if (line.starts_with('[')) {
      counting = originHeader(line);
      continue;
    }
    if (!counting) continue;
    if (auto value = configValue(line, "url")) return canonicalGitRemote(*value);
  }
  return std::nullopt;
}

bool hexCommit(std::string_view head) {
  if (head.size() < 40 || head.size() > 64) return false;
  for (char c : head) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The short SSH form "user@host:path" as "ssh://host/path".
std::optional<std::string> shortSshForm(std::string_view text) {
  const auto at = text.find('@');
  std::string_view rest = text;
  if (at != std::string_view::npos) {
    std::string_view user = text.substr(0, at);
    if (user.find_first_of("/ \t") != std::string_view::npos) return std::nullopt;
    rest = text.substr(at + 1);
  }
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view host = rest.substr(0, colon);
  std::string_view path = rest.substr(colon + 1);
  if (host.find_first_of("/@ \t") != std::string_view::npos || hasWhiteSpace(path)) return std::nullopt;
  return "ssh://" + std::string(host) + "/" + std::string(path);
}

}  // namespace

std::optional<std::string> canonicalGitRemote(std::string_view address) {
  std::string text(trimWhiteSpace(address));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.find("://") == std::string::npos) {
    if (auto ssh = shortSshForm(text)) text = *ssh;
  }
  auto uri = parseAbsoluteUri(text);
  if (!uri || !uri->hasAuthority) return std::nullopt;
  const std::string scheme = toLowerAscii(uri->scheme);
  if (scheme != "ssh" && scheme != "https" && scheme != "http" && scheme != "git") return std::nullopt;
  if (uri->host.empty()) return std::nullopt;
  std::string_view path = uri->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  if (path.size() >= 4 && toLowerAscii(path.substr(path.size() - 4)) == ".git") path.remove_suffix(4);
  if (path.empty()) return std::nullopt;
  for (unsigned char c : path) {
    if (c <= 0x20) return std::nullopt;
  }
  const std::string host = toLowerAscii(uri->host);
  std::string repo(path);
  if (host == "github.com" || host == "bitbucket.org") repo = toLowerAscii(repo);
  const char* usual = scheme == "ssh" ? "22" : scheme == "git" ? "9418" : scheme == "https" ? "443" : "80";
  std::string port;
  if (!uri->port.empty()) {
    std::string_view digits = uri->port;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits != usual) port = ":" + std::string(digits);
  }
  return host + port + "/" + repo;
}

struct LocalGitProjects::Entry {
  std::string folder;
  std::optional<MonoTime> refreshedAt;
  std::optional<AgentProject> project;
  std::map<std::string, std::set<std::string>> wanted;
  struct Watching {
    std::unique_ptr<FolderWatch> watch;
    int64_t id = 0;
  };
  std::map<std::string, Watching> watches;
  std::map<std::string, MonoTime> retryAfter;
  int64_t nextWatchId = 0;
  Timer timer;
  bool disposed = false;
  void dispose() {
    disposed = true;
    timer.cancel();
    watches.clear();
  }
};

LocalGitProjects::LocalGitProjects(std::function<void()> onChange, FileSystem& fs, FolderWatcher* watcher)
    : onChange_(std::move(onChange)), fs_(fs), watcher_(watcher) {}

LocalGitProjects::~LocalGitProjects() {
  for (auto& [folder, entry] : entries_) entry->dispose();
}

Future<void> LocalGitProjects::read(const std::string& folder) {
  if (!folder.starts_with('/')) return readyVoid();
  auto it = entries_.find(folder);
  if (it == entries_.end()) {
    if (order_.size() >= kMostEntries) {
      auto oldest = entries_.find(order_.front());
      if (oldest != entries_.end()) {
        oldest->second->dispose();
        entries_.erase(oldest);
      }
      order_.pop_front();
    }
    auto entry = std::make_shared<Entry>();
    entry->folder = folder;
    entries_[folder] = entry;
    order_.push_back(folder);
    readNow(entry);
    return readyVoid();
  }
  // A copy: the read may evict the entry from the map.
  const std::shared_ptr<Entry> entry = it->second;
  if (!entry->refreshedAt || gitNow() - *entry->refreshedAt >= kFreshFor) readNow(entry);
  return readyVoid();
}

std::optional<AgentProject> LocalGitProjects::projectOf(const std::string& folder) const {
  auto it = entries_.find(folder);
  return it == entries_.end() ? std::nullopt : it->second->project;
}

void LocalGitProjects::readNow(const std::shared_ptr<Entry>& entry) {
  if (entry->disposed) return;
  try {
    std::optional<AgentProject> project = readFolder(*entry);
    publish(*entry, std::move(project));
  } catch (const FileSystemError&) {
    publish(*entry, std::nullopt);
  } catch (const fsys::filesystem_error&) {
    publish(*entry, std::nullopt);
  }
  entry->refreshedAt = gitNow();
  if (!entry->disposed) watchWanted(entry);
}

std::optional<std::string> LocalGitProjects::gitFile(const std::string& path) const {
  try {
    if (!isGitFile(path)) return std::nullopt;
    std::optional<std::string> text = fs_.readFileLimited(path, kLargestGitFile);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable or too large
  }
}

std::optional<AgentProject> LocalGitProjects::readFolder(Entry& entry) {
  entry.wanted.clear();
  if (!isGitDirectory(entry.folder)) return std::nullopt;
  const std::string start = normalFolder(entry.folder);
  entry.wanted[start].insert(".git");
  std::optional<std::string> top;
  std::optional<std::string> gitDir;
  std::string at = start;
  for (int level = 0; level < kMostLevels; ++level) {
    const std::string dotGit = joinPath(at, ".git");
    if (isGitDirectory(dotGit)) {
      top = at;
      gitDir = dotGit;
      break;
    }
    if (isGitFile(dotGit)) {
      top = at;
      entry.wanted.clear();
      entry.wanted[at].insert(".git");
      if (auto text = gitFile(dotGit); text && text->starts_with("gitdir: ")) {
        std::string named(trimWhiteSpace(std::string_view(*text).substr(8)));
        if (!named.empty()) gitDir = named.starts_with('/') ? named : joinPath(at, named);
      }
      break;
    }
    const std::string parent = parentPath(at);
    if (parent.empty() || parent == at) break;
    at = parent;
  }
  if (top && gitDir) {
    entry.wanted.clear();
    entry.wanted[*top].insert(".git");
  }
  if (!gitDir) return std::nullopt;
  const std::string git = normalFolder(*gitDir);
  if (!isGitDirectory(git)) return std::nullopt;
  entry.wanted[git].insert("HEAD");
  entry.wanted[git].insert("commondir");
  const std::optional<std::string> commondir = gitFile(joinPath(git, "commondir"));
  const std::string common =
      commondir ? normalFolder(joinPath(git, std::string(trimWhiteSpace(*commondir)))) : git;
  entry.wanted[common].insert("config");
  std::optional<std::string> head = gitFile(joinPath(git, "HEAD"));
  if (head) head = std::string(trimWhiteSpace(*head));
  const std::optional<std::string> config = gitFile(joinPath(common, "config"));
  if (entry.disposed) return std::nullopt;
  std::optional<std::string> branch;
  if (head && head->starts_with("ref: refs/heads/")) {
    branch = head->substr(16);
  } else if (head && hexCommit(*head)) {
    branch = "Detached " + head->substr(0, 7);
  }
  boost::json::object json;
  json["name"] = baseName(common) == ".git" ? baseName(parentPath(common)) : baseName(*top);
  json["cwd"] = entry.folder;
  json["root"] = normalFolder(*top);
  if (config) {
    if (auto origin = originOf(*config)) json["remote"] = *origin;
  }
  if (branch) json["branch"] = *branch;
  json["worktree"] = commondir.has_value();
  json["branchPending"] = branch && config && branchMark(*config, *branch) == "placeholder";
  return AgentProject::fromJson(json);
}

void LocalGitProjects::publish(Entry& entry, std::optional<AgentProject> project) {
  if (entry.disposed || entry.project == project) return;
  entry.project = std::move(project);
  if (onChange_) onChange_();
}

void LocalGitProjects::watchWanted(const std::shared_ptr<Entry>& entry) {
  for (auto it = entry->watches.begin(); it != entry->watches.end();) {
    it = entry->wanted.contains(it->first) ? std::next(it) : entry->watches.erase(it);
  }
  for (auto it = entry->retryAfter.begin(); it != entry->retryAfter.end();) {
    it = entry->wanted.contains(it->first) ? std::next(it) : entry->retryAfter.erase(it);
  }
  if (!watcher_) return;
  for (const auto& [folder, names] : entry->wanted) {
    if (entry->watches.contains(folder)) continue;
    if (auto retry = entry->retryAfter.find(folder); retry != entry->retryAfter.end()) {
      if (retry->second > gitNow()) continue;
    }
    const int64_t id = ++entry->nextWatchId;
    std::weak_ptr<Entry> weak = entry;
    const std::string watched = folder;
    auto current = [weak, watched, id]() -> std::shared_ptr<Entry> {
      auto e = weak.lock();
      if (!e || e->disposed) return nullptr;
      auto w = e->watches.find(watched);
      return w != e->watches.end() && w->second.id == id ? e : nullptr;
    };
    auto onEvent = [this, current, watched](const FolderEvent& event) {
      std::shared_ptr<Entry> e = current();
      if (!e) return;
      const std::set<std::string>& names = e->wanted[watched];
      auto matters = [&](const std::string& path) {
        return normalFolder(path) == watched || names.contains(baseName(path));
      };
      const bool relevant = matters(event.path) ||
                            (event.kind == FolderEvent::Kind::move && event.destination && matters(*event.destination));
      if (!relevant) return;
      if (event.isFolder && (event.kind == FolderEvent::Kind::create || event.kind == FolderEvent::Kind::move)) {
        std::vector<std::string> gone{normalFolder(event.path)};
        if (event.destination) gone.push_back(normalFolder(*event.destination));
        for (auto w = e->watches.begin(); w != e->watches.end();) {
          bool inside = false;
          for (const auto& g : gone) inside = inside || w->first == g || w->first.starts_with(g + "/");
          if (inside) {
            e->retryAfter.erase(w->first);
            w = e->watches.erase(w);
          } else {
            ++w;
          }
        }
      }
      readSoon(e);
    };
    auto onLost = [this, current, watched](const std::string&) {
      std::shared_ptr<Entry> e = current();
      if (!e) return;
      // The watch may be the caller: it is destroyed once this task ends.
      std::shared_ptr<FolderWatch> dead(std::move(e->watches[watched].watch));
      Loop::current().post([dead] {});
      e->watches.erase(watched);
      e->retryAfter[watched] = gitNow() + kWatchRetry;
      readSoon(e);
    };
    try {
      std::unique_ptr<FolderWatch> watch = watcher_->watch(folder, onEvent, onLost);
      if (!watch) throw FileSystemError("Watching is not supported", folder, 0);
      entry->watches[folder] = Entry::Watching{std::move(watch), id};
      entry->retryAfter.erase(folder);
    } catch (const FileSystemError&) {
      entry->retryAfter[folder] = gitNow() + kWatchRetry;
    }
  }
}

void LocalGitProjects::readSoon(const std::shared_ptr<Entry>& entry) {
  if (entry->disposed) return;
  std::weak_ptr<Entry> weak = entry;
  entry->timer = Loop::current().startTimer(kPause, [this, weak] {
    if (auto e = weak.lock(); e && !e->disposed) readNow(e);
  });
}

}  // namespace corvane
