#include "app/update/windows_tool_installer.h"

#include <regex>

#include "app/http/url.h"
#include "app/platform/ascii_text.h"
#include "app/update/desktop_updater.h"
#include "app/update/windows_install_layout.h"
#include "app/update/windows_update_signature.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {

const char* const kInstallTitle = "Corvane could not be installed";

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    out.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) return out;
    start = lf + 1;
  }
}

// A PowerShell single-quoted literal.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Reads every line of `lines`, passing each on and keeping it.
Future<std::vector<std::string>> streamLines(LineQueue& lines, std::function<void(std::string)> onLine) {
  std::vector<std::string> kept;
  for (;;) {
    auto next = lines.next();
    std::optional<std::string> line = co_await next;
    if (!line) co_return kept;
    std::string text = replaceInvalidUtf8(*line);
    if (onLine) onLine(text);
    kept.push_back(std::move(text));
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace

std::string corvaneInstallScriptUrl() { return "https://downloads.corvane.dev/corvane/cli/install.ps1"; }

bool isTrustedInstallScriptUrl(const std::string& url) {
  static const std::regex allowed(R"(^[A-Za-z0-9._~:/?#\[\]@!&()*+,;=%-]+$)");
  if (!std::regex_match(url, allowed)) return false;
  try {
    Url u = Url::parse(url);
    if (u.host.empty()) return false;
    return u.scheme == "https" || (u.scheme == "http" && u.isLoopbackHost());
  } catch (const std::exception&) {
    return false;
  }
}

std::string windowsManualInstallCommand(const std::string& url, const std::string& runningExecutable) {
  return "$f = Join-Path ([IO.Path]::GetTempPath()) ('corvane-install-' + [guid]::NewGuid() + '.ps1'); "
         "irm " + quoted(url) + " -OutFile $f -ErrorAction Stop; "
         "$s = Get-AuthenticodeSignature -LiteralPath $f; "
         "$r = Get-AuthenticodeSignature -LiteralPath " + quoted(runningExecutable) + "; "
         "if ($s.Status -ne 'Valid' -or $s.SignerCertificate.Subject -ne $r.SignerCertificate.Subject) "
         "{ Remove-Item -LiteralPath $f; throw 'The Corvane installer is not signed by the maker of this Corvane.' }; "
         "& $f -Desktop";
}

std::vector<std::string> windowsInstallArguments(const std::string& scriptPath) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", scriptPath, "-Desktop"};
}

std::optional<ToolInstallFailure> windowsInstallFailure(const ProcessResult& result, const std::string& manualCommand) {
  static const std::regex marker(R"(^Corvane could not be installed\. The step that failed: (.+)\.$)");
  const std::vector<std::string> lines = splitLines(result.stdoutText + "\n" + result.stderrText);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line(trimAscii(lines[i]));
    std::smatch m;
    if (!std::regex_match(line, m, marker)) continue;
    const std::string step = m[1].str();
    std::string explanation;
    for (size_t j = i + 1; j < lines.size() && explanation.empty(); ++j) explanation = std::string(trimAscii(lines[j]));
    std::string detail = "The step that failed: " + step + (explanation.empty() ? "." : ". " + explanation);
    return ToolInstallFailure{step == "Installing the terminal host" ? "tmux" : "corvane", kInstallTitle, detail,
                              manualCommand, result.exitCode};
  }
  if (result.exitCode == 0) return std::nullopt;
  std::string text(trimAscii(result.stderrText + "\n" + result.stdoutText));
  if (text.size() > 700) text = text.substr(text.size() - 700);
  return ToolInstallFailure{"corvane", kInstallTitle,
                            "The installer exited " + std::to_string(result.exitCode) + ": " + text, manualCommand,
                            result.exitCode};
}

Future<std::optional<ToolInstallFailure>> installWindowsTools(WindowsToolInstallOptions options,
                                                             std::function<void(std::string line)> onLine) {
  const std::string manual = windowsManualInstallCommand(options.url, options.runningExecutable);
  if (!isTrustedInstallScriptUrl(options.url)) {
    co_return ToolInstallFailure{
        "corvane", kInstallTitle, "This build names an installer address Corvane does not trust: " + options.url,
        windowsManualInstallCommand(corvaneInstallScriptUrl(), options.runningExecutable), std::nullopt};
  }
  InstallFileSystem& fs = options.fs ? *options.fs : LocalInstallFileSystem::instance();
  const std::string folder = fs.createTempDirectory(options.temporaryFolder, "corvane-install-");
  auto dropFolder = [&fs, folder] {
    try {
      deleteTreeNoFollow(folder, fs);
    } catch (const FileSystemError&) {
    }
  };
  std::optional<ToolInstallFailure> outcome;
  std::exception_ptr error;
  try {
    const std::string script = joinPath(folder, "install.ps1");
    HttpClient http(options.transport);
    HttpRequest request;
    request.url = options.url;
    request.connectTimeout = std::chrono::seconds(10);
    request.receiveTimeout = std::chrono::seconds(30);
    request.maxBodyBytes = 16u << 20;
    auto fetching = http.send(std::move(request));
    HttpResponse response = co_await fetching;
    fs.createExclusive(script, response.body);

    WindowsSignatureRunner runner;
    runner.launcher = options.launcher;
    runner.environment = options.environment;
    runner.powerShell = options.powerShell;
    runner.debugLine = options.debugLine;
    bool refused = false;
    try {
      auto checking = verifyWindowsScript(runner, options.runningExecutable, script);
      co_await checking;
    } catch (const UpdateRefused&) {
      refused = true;
    }
    if (refused) {
      outcome = ToolInstallFailure{"corvane", kInstallTitle,
                                   "The downloaded installer is not signed by the maker of this Corvane, so it was "
                                   "not run.",
                                   manual, std::nullopt};
    } else {
      ProcessCommand command;
      command.executable = options.powerShell.value_or(windowsPowerShellPath(options.environment));
      command.arguments = windowsInstallArguments(script);
      command.environment = options.environment;
      std::shared_ptr<ChildProcess> child;
      std::string startError;
      try {
        child = options.launcher->start(command);
      } catch (const std::exception& e) {
        startError = e.what();
      }
      if (!child) {
        outcome = ToolInstallFailure{"corvane", kInstallTitle, "Windows PowerShell could not be started: " + startError,
                                     manual, std::nullopt};
      } else {
        auto out = streamLines(child->stdoutLines(), onLine);
        auto err = streamLines(child->stderrLines(), onLine);
        auto exiting = child->exitCode();
        ProcessResult result;
        result.exitCode = co_await exiting;
        std::vector<std::string> outLines = co_await out;
        std::vector<std::string> errLines = co_await err;
        result.stdoutText = joinLines(outLines);
        result.stderrText = joinLines(errLines);
        outcome = windowsInstallFailure(result, manual);
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  dropFolder();
  if (error) std::rethrow_exception(error);
  co_return outcome;
}

}  // namespace corvane
