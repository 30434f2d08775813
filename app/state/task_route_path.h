// The folders a task may be routed to, judged and normalised under Windows
// rules for a path with a drive or a UNC prefix and under POSIX rules
// otherwise. Our own portable string functions: no file system is touched.
//
//   std::optional<std::string> folder = taskRouteFolder("C:/work/x");   // "C:\\work\\x"
//   taskRouteFolder("work/x");                                          // none: relative
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kTaskRouteFolderMax = 4096;

// A drive ("C:\" or "C:/") or UNC ("\\server\share") path.
bool isWindowsAbsolutePath(std::string_view path);
// Separators made "\", repeated ones folded, "." and ".." resolved, no
// trailing separator but after a drive root.
std::string normalizeWindowsPath(std::string_view path);
// Repeated "/" folded, "." and ".." resolved, no trailing "/" but the root.
std::string normalizePosixPath(std::string_view path);

// The normalised folder, or none when it is not absolute, is longer than
// 4096 characters, is a folder of the program's own launches, or lies in a
// worktree or a ".corvane" folder.
std::optional<std::string> taskRouteFolder(std::string_view path);

}  // namespace corvane
