#include "app/state/task_route_path.h"

#include <vector>

#include "app/core/launch_setup.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

bool routeIsSlash(char c) { return c == '/' || c == '\\'; }

bool routeIsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Resolves "." and ".." in the parts after a root; ".." never climbs above it.
std::vector<std::string_view> routeResolvedParts(std::string_view rest, bool windows) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !(rest[j] == '/' || (windows && rest[j] == '\\'))) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  return parts;
}

std::string routeJoined(std::string root, const std::vector<std::string_view>& parts, char sep) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) root += sep;
    root += parts[i];
  }
  return root;
}

}  // namespace

bool isWindowsAbsolutePath(std::string_view path) {
  if (path.size() >= 3 && routeIsDriveLetter(path[0]) && path[1] == ':' && routeIsSlash(path[2])) return true;
  if (path.size() >= 3 && routeIsSlash(path[0]) && routeIsSlash(path[1]) && !routeIsSlash(path[2])) return true;  // UNC
  return false;
}

std::string normalizeWindowsPath(std::string_view path) {
  if (path.size() >= 2 && routeIsDriveLetter(path[0]) && path[1] == ':') {
    bool rooted = path.size() >= 3 && routeIsSlash(path[2]);
    std::string root(path.substr(0, 2));
    if (rooted) root += '\\';
    return routeJoined(root, routeResolvedParts(path.substr(rooted ? 3 : 2), true), '\\');
  }
  if (path.size() >= 2 && routeIsSlash(path[0]) && routeIsSlash(path[1])) {
    // "\\server\share" stays the root of a UNC path.
    std::vector<std::string_view> parts = routeResolvedParts(path.substr(2), true);
    return routeJoined("\\\\", parts, '\\');
  }
  bool rooted = !path.empty() && routeIsSlash(path[0]);
  return routeJoined(rooted ? "\\" : "", routeResolvedParts(path, true), '\\');
}

std::string normalizePosixPath(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::string out = routeJoined(rooted ? "/" : "", routeResolvedParts(path, false), '/');
  return out.empty() ? "." : out;
}

std::optional<std::string> taskRouteFolder(std::string_view path) {
  if (utf16Length(path) > kTaskRouteFolderMax) return std::nullopt;
  const bool windows = isWindowsAbsolutePath(path);
  if (!windows && (path.empty() || path[0] != '/')) return std::nullopt;
  std::string normalized = windows ? normalizeWindowsPath(path) : normalizePosixPath(path);
  std::string slashed(path);
  if (windows) {
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
  }
  if (isInternalLaunchFolder(slashed)) return std::nullopt;
  // Judged on the normalised form too, so "a/../.corvane" or the folder
  // itself cannot slip through.
  std::string resolved = windows ? normalizeWindowsPath(slashed) : normalized;
  for (char& c : resolved) {
    if (c == '\\') c = '/';
  }
  for (const std::string& form : {slashed, resolved + "/"}) {
    if (form.find("/corvanes/worktrees/") != std::string::npos || form.find("/.corvane/") != std::string::npos) {
      return std::nullopt;
    }
  }
  return normalized;
}

}  // namespace corvane
