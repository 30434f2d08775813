// The signature check of staged update files: a fixed Windows PowerShell
// script reports the Authenticode signer of every program of the running
// version and of the staged update, the staged file catalog and the staged
// product version as one JSON line; the report is then judged against the
// running program's signer.
//
//   co_await verifyWindowsUpdate(runner, runningExe, stagedFolder, stagedLauncher, "1.4.13");   // or UpdateRefused
//
// The script runs only on Windows; the builders and readers here are pure.
#pragma once

#include <boost/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/process_launcher.h"
#include "app/update/desktop_updater.h"

namespace corvane {

struct WindowsSigner {
  std::string status;    // "Valid", "NotSigned", "Unreadable", ... or empty
  std::string subject;   // the certificate's subject
  std::string identity;  // sorted identity marks, space separated
  bool valid() const { return status == "Valid"; }
  bool sameAs(const WindowsSigner& o) const { return subject == o.subject && identity == o.identity; }
  // The first common name of the subject, or the whole subject.
  std::string name() const;
};

struct WindowsCatalog {
  std::string status;
  WindowsSigner signer;
};

struct WindowsSignatureReport {
  WindowsSigner running;
  std::vector<std::pair<std::string, WindowsSigner>> runningFolder;
  // The staged programs and the staged launcher as "Corvane.exe", in report order.
  std::vector<std::pair<std::string, WindowsSigner>> files;
  std::optional<WindowsCatalog> catalog;
  std::optional<std::string> stagedVersion;
};

// The Windows PowerShell of `environment`'s SYSTEMROOT (any case; C:\Windows
// when missing or empty).
std::string windowsPowerShellPath(const std::map<std::string, std::string>& environment);

// The script's text and the PowerShell arguments that run `script`
// (UTF-16LE, Base64, -EncodedCommand).
const std::string& windowsSignatureScript();
std::vector<std::string> encodedPowerShellArguments(const std::string& script);

// Reads the report leniently; throws std::runtime_error when it is unreadable.
WindowsSignatureReport readWindowsSignatureReportJson(const boost::json::value& report);

// The reason to refuse, or none to accept.
std::optional<std::string> windowsUpdateRefusal(const WindowsSignatureReport& report, const std::string& version);

UpdateRefused notFromPublisher(const std::string& publisher);
extern const char* const kSignerNotChecked;

struct WindowsSignatureRunner {
  ProcessLauncher* launcher = &ProcessLauncher::system();
  std::map<std::string, std::string> environment;
  // Overrides windowsPowerShellPath (tests point it at a fake program).
  std::optional<std::string> powerShell;
  std::function<void(const std::string&)> debugLine;
};

// Runs the script (60 s at most) and reads its report; fails with
// UpdateRefused when no report can be had.
Future<WindowsSignatureReport> readWindowsSignatureReport(WindowsSignatureRunner runner, std::string runningExecutable,
                                                          std::string stagedFolder, std::string stagedLauncher);

// The same check for one downloaded script: it must carry a valid
// signature by the running program's signer (accepted, as update files
// are, when the running program is not signed at all).
const std::string& windowsScriptSignatureScript();
std::optional<std::string> windowsScriptRefusal(const WindowsSigner& running, const WindowsSigner& script);
Future<void> verifyWindowsScript(WindowsSignatureRunner runner, std::string runningExecutable, std::string scriptPath);

// Accepts (also when the running program is not signed at all) or fails
// with UpdateRefused naming the running program's publisher.
Future<void> verifyWindowsUpdate(WindowsSignatureRunner runner, std::string runningExecutable, std::string stagedFolder,
                                 std::string stagedLauncher, std::string version);

}  // namespace corvane
