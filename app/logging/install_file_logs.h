// Start-up wiring of the logs: the daily `app` and `cli` files in the `logs`
// folder beside the state folder, and the crash log `errors.log` inside it.
//
//   installFileLogs(stateFolder);             // first thing at start-up
//   installCrashLog(stateFolder, underTest);  // right after
//   appLog().info("app", "launched");
#pragma once

#include <string>

#include "app/platform/file_system.h"
#include "ui/foundation/loop.h"

namespace corvane {

// Replaces the global drop-everything `appLog()` and `cliLog()` by the file
// logs. `stateFolder` is the `desktop-app-v2` folder; the loop gives the
// clock and runs the flush timer, and must outlive the logs' use.
void installFileLogs(const std::string& stateFolder, Loop& loop = Loop::current(),
                     FileSystem& fs = LocalFileSystem::instance());

// Installs the crash log writing `errors.log` in `stateFolder` (see CrashLog).
void installCrashLog(const std::string& stateFolder, bool underTest, Loop& loop = Loop::current(),
                     FileSystem& fs = LocalFileSystem::instance());

}  // namespace corvane
