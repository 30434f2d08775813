#include "app/logging/install_file_logs.h"

#include <gtest/gtest.h>

#include "app/logging/app_log.h"
#include "app/logging/cli_log.h"
#include "app/logging/log_test_support.h"
#include "ui/foundation/fake_loop.h"

namespace corvane {
namespace {

TEST(InstallFileLogs, GlobalsWriteTheDailyFilesBesideTheStateFolder) {
  testing::PinUtc utc;
  TempDir tmp;
  FakeLoop loop(testing::utcTime(2025, 3, 1, 9, 45, 12));
  std::string logs = tmp / ".corvane/logs";

  appLog().info("app", "before");  // dropped
  flushAppLog(true);               // does nothing
  cliLog().begin("corvane x")->end(1s);
  EXPECT_FALSE(LocalFileSystem::instance().exists(logs));

  installFileLogs(tmp / ".corvane/desktop-app-v2", loop);
  appLog().info("app", "launched");
  appLog().debug("app", "buffered");
  flushAppLog();
  cliLog().begin("corvane auth status");
  auto& fs = LocalFileSystem::instance();
  EXPECT_EQ(fs.readFile(logs + "/app-20250301.log"),
            "[2025-03-01 09:45:12] INFO  app     launched\n[2025-03-01 09:45:12] DEBUG app     buffered\n");
  EXPECT_EQ(fs.readFile(logs + "/cli-20250301.log"), "[09:45:12] #1 $ corvane auth status\n");

  setAppLog(nullptr);
  setCliLog(nullptr);
}

}  // namespace
}  // namespace corvane
