#include "app/logging/install_file_logs.h"

#include "app/logging/cli_log.h"
#include "app/logging/crash_log.h"
#include "app/logging/file_app_log.h"

namespace corvane {

void installFileLogs(const std::string& stateFolder, Loop& loop, FileSystem& fs) {
  std::string folder = DailyLogFile::defaultDirectory(stateFolder);
  auto appFile = std::make_unique<DailyLogFile>(folder, "app", loop, fs);
  auto cliFile = std::make_shared<DailyLogFile>(folder, "cli", loop, fs);
  setAppLog(std::make_shared<FileAppLog>(std::move(appFile), ErrorBurstFilter(loop.clock())));
  setCliLog(std::make_shared<FileCliLog>(std::move(cliFile)));
}

void installCrashLog(const std::string& stateFolder, bool underTest, Loop& loop, FileSystem& fs) {
  CrashLog::install(std::make_shared<CrashLog>(CrashLog::crashFileFor(stateFolder), underTest, loop.clock(), fs));
}

}  // namespace corvane
