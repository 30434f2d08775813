// The managed layout of the command-line tool inside the per-user `.corvane`
// folder: the private runtime (`runtime/current-node`) and the tool's script
// (`cli/current` naming a version folder holding `cli.js`). Readers never
// trust a pointer that leads outside its folder, directly or through links.
//
//   if (auto cli = windows_layout::managedWindowsCli(root)) run(cli->node, cli->script);
#pragma once

#include <optional>
#include <string>

#include "app/platform/file_system.h"

namespace corvane {

struct ManagedWindowsCli {
  std::string node;    // absolute path of the runtime executable
  std::string script;  // absolute path of the tool's cli.js
};

// The terminal host as found: its executable and the pointer's version.
struct InstalledTerminalHost {
  std::string path;
  std::string version;
};

namespace windows_layout {

// First line of a pointer file, trimmed (a leading byte-order mark dropped,
// malformed UTF-8 replaced); none when missing, unreadable or blank.
std::optional<std::string> readPointer(const std::string& file, const FileSystem& fs);

// True when `path`, with every link resolved, lies strictly inside `folder`
// (also resolved). Any failure gives false.
bool resolvesInside(const std::string& folder, const std::string& path);

// Not empty, not ".", no "..", and none of '\', '/', ':' or NUL.
bool isSingleSegment(const std::string& name);

// The managed tool under the root folder, or none when anything is missing
// or points outside its folder.
std::optional<ManagedWindowsCli> managedWindowsCli(const std::string& root,
                                                   const FileSystem& fs = LocalFileSystem::instance());

// runtime/pty/current-pty names a version of dotted numbers whose
// corvane-pty.exe exists inside runtime/pty; none otherwise.
std::optional<InstalledTerminalHost> installedTerminalHost(const std::string& root,
                                                           const FileSystem& fs = LocalFileSystem::instance());

}  // namespace windows_layout
}  // namespace corvane
