// The desktop updater of a versioned Windows install: polls the update
// metadata (at once, then every 300 s), offers the newest usable build for
// this machine's processor, downloads it (https only; cut off past the
// metadata's size), proves its size and SHA-256, stages it, has the staged
// files' signature checked, and at the user's request commits it and
// relaunches through the launcher.
//
//   WindowsDesktopUpdater updater({.runningVersion = "1.4.12", .runningExecutable = exe, ...});
//   Timer t = updater.startChecking([&](DesktopUpdateCheck c) { offer(c); });
//
// Diagnostic lines go to the debug console only.
#pragma once

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/http/http_client.h"
#include "app/update/desktop_updater.h"
#include "app/update/windows_machine.h"
#include "app/update/windows_update_swap.h"

namespace corvane {

// The built-in metadata address.
std::string desktopUpdateMetadataUrl();

// True when the leading three numbers of `a` (as 64-bit integers) are
// greater than those of `b`; suffixes are ignored.
bool semverGt(const std::string& a, const std::string& b);

// The newest usable entry for `architecture` ("arm64" reads the arm64 entry
// first, which wins ties; "x64" reads only the x64 entry).
std::optional<UpdateInfo> newestUpdateEntry(const boost::json::value& metadata, const std::string& architecture);

// https, or http to 127.0.0.1 or localhost.
bool trustedUpdateAddress(const std::string& url);

// Checks that the staged files carry the running program's signature;
// fails with UpdateRefused.
using UpdateSignatureCheck = std::function<Future<void>(std::string runningExecutable, std::string stagedFolder,
                                                        std::string stagedLauncher, std::string version)>;

struct WindowsDesktopUpdaterOptions {
  std::string metadataUrl = desktopUpdateMetadataUrl();
  std::string runningVersion;
  std::string architecture = windowsMachineArchitecture();
  // Full path of the running corvane-desktop.exe.
  std::string runningExecutable;
  std::shared_ptr<HttpTransport> transport;
  // The PowerShell check of windows_update_signature.h by default.
  UpdateSignatureCheck checkSignature;
  // Where the download folder is made (the system's temporary folder).
  std::string temporaryFolder;
  InstallFileSystem* fs = nullptr;
  WindowsUpdateSwap::Operations swapOperations;
  // Writes a diagnostic line (the debug console by default).
  std::function<void(const std::string&)> debugLine;
};

class WindowsDesktopUpdater final : public DesktopUpdater {
 public:
  explicit WindowsDesktopUpdater(WindowsDesktopUpdaterOptions options);

  // The install root of the running executable; none outside one.
  std::optional<std::string> currentBundlePath() const;

  Timer startChecking(std::function<void(DesktopUpdateCheck)> onResult) override;
  Future<DesktopUpdateCheck> check() override;
  Future<std::optional<StagedUpdate>> downloadAndStage(
      UpdateInfo info, std::function<void(int64_t received, int64_t total)> onProgress) override;
  Future<bool> applyStaged(StagedUpdate staged, int64_t processId) override;

 private:
  Future<DesktopUpdateCheck> runCheck();
  void debug(const std::string& line) const;
  void deleteFolder(const std::string& path) const;

  WindowsDesktopUpdaterOptions options_;
  InstallFileSystem& fs_;
  HttpClient http_;
  std::optional<Future<DesktopUpdateCheck>> inFlight_;
};

}  // namespace corvane
