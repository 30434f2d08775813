// The versioned install of the desktop client: version folder names,
// pointer files (`current`, `previous`: a version folder name and CR LF),
// the install root of a running executable, and the writes and deletes that
// never follow a link.
//
//   install root/Corvane.exe, Corvane.ico, current, previous, launch-state.lock
//   install root/app/<version>/corvane-desktop.exe
//
//   if (auto root = windowsInstallRootOf(exePath, fs)) ...
//   writePointer(root + "/current", "1.4.13", fs);
//
// Readers never fail on bad content; writers throw FileSystemError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/platform/install_file_system.h"

namespace corvane {

// `s` with A-Z in lower case: install names are compared this way where
// case does not count.
std::string lowerAsciiName(std::string_view s);

// Not empty or ".", no "..", none of / \ : < > " | ? * or control
// characters, no trailing dot or space, no reserved device name before the
// first dot.
bool validVersionFolder(std::string_view name);
// Three dotted numbers with an optional dotted pre-release suffix, and a
// valid version folder name.
bool windowsPackageVersion(std::string_view version);

// True when the leading three numbers of `a` are greater than those of `b`
// (suffixes ignored; false when either has none). Numbers of any length.
bool windowsVersionGt(std::string_view a, std::string_view b);

// The install root holding `exePath` as app/<version>/corvane-desktop.exe
// ("app" and the file name in any case), when root, app and the version
// folder are ordinary folders and Corvane.exe an ordinary file.
std::optional<std::string> windowsInstallRootOf(const std::string& exePath, const InstallFileSystem& fs);

// The version an install pointer names; none when it is not an ordinary
// file, not strict UTF-8, or its first line is not a valid version folder.
std::optional<std::string> readInstallPointer(const std::string& path, const InstallFileSystem& fs);

// Writes `version` and CR LF atomically; throws for an invalid name.
void writePointer(const std::string& path, std::string_view version, InstallFileSystem& fs);

// Replaces the content of `path` through `<path>.<random hex>.tmp`, flushed
// to disk and renamed over it; the temporary file never stays behind.
void writeBytesAtomically(const std::string& path, std::string_view bytes, InstallFileSystem& fs);

// Deletes an entry and all below it; a link is deleted itself, never its
// target. A missing entry is nothing to do.
void deleteTreeNoFollow(const std::string& path, InstallFileSystem& fs);

}  // namespace corvane
