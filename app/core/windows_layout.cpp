#include "app/core/windows_layout.h"

#include <climits>
#include <cstdlib>

#include "app/platform/ascii_text.h"
#include "app/platform/process_launcher.h"

namespace corvane::windows_layout {

namespace {

std::optional<std::string> realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

bool existingFile(const std::string& path, const FileSystem& fs) {
  return fs.exists(path) && !fs.isDirectory(path) && fs.typeOf(path) != EntryType::None;
}

}  // namespace

std::optional<std::string> readPointer(const std::string& file, const FileSystem& fs) {
  std::optional<std::string> bytes;
  try {
    bytes = fs.readFile(file);
  } catch (const FileSystemError&) {
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  std::string text = replaceInvalidUtf8(*bytes);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  size_t end = text.find_first_of("\r\n");
  std::string first(trimAscii(std::string_view(text).substr(0, end)));
  if (first.empty()) return std::nullopt;
  return first;
}

bool resolvesInside(const std::string& folder, const std::string& path) {
  auto f = realPath(folder);
  auto p = realPath(path);
  if (!f || !p) return false;
  std::string prefix = f->back() == '/' ? *f : *f + "/";
  return p->size() > prefix.size() && p->compare(0, prefix.size(), prefix) == 0;
}

bool isSingleSegment(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  return name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

std::optional<ManagedWindowsCli> managedWindowsCli(const std::string& root, const FileSystem& fs) {
  std::string runtime = joinPath(root, "runtime");
  auto node = readPointer(joinPath(runtime, "current-node"), fs);
  if (!node || (*node)[0] != '/' || !existingFile(*node, fs) || !resolvesInside(runtime, *node)) return std::nullopt;
  std::string cli = joinPath(root, "cli");
  auto version = readPointer(joinPath(cli, "current"), fs);
  if (!version || !isSingleSegment(*version)) return std::nullopt;
  std::string script = joinPath(joinPath(cli, *version), "cli.js");
  if (!existingFile(script, fs) || !resolvesInside(cli, script)) return std::nullopt;
  return ManagedWindowsCli{*node, script};
}

std::optional<InstalledTerminalHost> installedTerminalHost(const std::string& root, const FileSystem& fs) {
  const std::string pty = joinPath(joinPath(root, "runtime"), "pty");
  auto version = readPointer(joinPath(pty, "current-pty"), fs);
  if (!version) return std::nullopt;
  bool digits = false;
  for (char c : *version) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && digits) {
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const std::string exe = joinPath(joinPath(pty, *version), "corvane-pty.exe");
  if (!existingFile(exe, fs) || !resolvesInside(pty, exe)) return std::nullopt;
  return InstalledTerminalHost{exe, *version};
}

}  // namespace corvane::windows_layout
