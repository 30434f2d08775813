#include "app/update/windows_update_signature.h"

#include <openssl/evp.h>

#include <iostream>

#include "app/platform/ascii_text.h"
#include "app/update/windows_install_layout.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

const char* const kSignerNotChecked =
    "Corvane could not check who signed it. You are still on your current version; try again later.";

namespace {

constexpr auto kScriptTimeout = std::chrono::seconds(60);

std::string stringField(const json::object& o, const char* key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

WindowsSigner readSigner(const json::value* v) {
  WindowsSigner s;
  if (!v || !v->is_object()) return s;
  const json::object& o = v->as_object();
  return {stringField(o, "status"), stringField(o, "subject"), stringField(o, "identity")};
}

std::vector<std::pair<std::string, WindowsSigner>> readSigners(const json::value* v) {
  std::vector<std::pair<std::string, WindowsSigner>> out;
  if (!v || v->is_null()) return out;
  std::vector<const json::value*> items;
  if (v->is_array()) {
    for (const json::value& e : v->as_array()) items.push_back(&e);
  } else {
    items.push_back(v);
  }
  for (const json::value* e : items) {
    const json::value* path = e->is_object() ? e->as_object().if_contains("path") : nullptr;
    if (!path || !path->is_string()) throw std::runtime_error("a signer has no path");
    std::string p(path->as_string());
    WindowsSigner s = readSigner(e);
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& kv) { return kv.first == p; });
    if (same != out.end()) {
      same->second = s;
    } else {
      out.emplace_back(p, s);
    }
  }
  return out;
}

std::string lastSegment(const std::string& path) {
  size_t i = path.find_last_of("/\\");
  return i == std::string::npos ? path : path.substr(i + 1);
}

std::string utf16leBase64(const std::string& utf8) {
  std::string utf16;
  // The script is ASCII: each character is one UTF-16 unit.
  for (unsigned char c : utf8) {
    utf16.push_back(static_cast<char>(c));
    utf16.push_back('\0');
  }
  std::string out(4 * ((utf16.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(utf16.data()), static_cast<int>(utf16.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void debugOut(const WindowsSignatureRunner& runner, const std::string& line) {
  if (runner.debugLine) {
    runner.debugLine(line);
  } else {
    std::cerr << line << '\n';
  }
}

}  // namespace

std::string WindowsSigner::name() const {
  for (size_t at = 0; at < subject.size();) {
    size_t start = std::string::npos;
    if (at == 0 && subject.compare(0, 3, "CN=") == 0) start = 3;
    if (start == std::string::npos) {
      size_t next = subject.find(", CN=", at);
      if (next == std::string::npos) break;
      start = next + 5;
    }
    if (start < subject.size() && subject[start] == '"') {
      size_t close = subject.find('"', start + 1);
      return close == std::string::npos ? subject.substr(start) : subject.substr(start, close - start + 1);
    }
    size_t comma = subject.find(',', start);
    return subject.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
  }
  return subject;
}

std::string windowsPowerShellPath(const std::map<std::string, std::string>& environment) {
  std::string root;
  for (const auto& [k, v] : environment) {
    if (lowerAsciiName(k) == "systemroot") root = v;
  }
  if (root.empty()) root = "C:\\Windows";
  return root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
}

namespace {

// The opening of both scripts: strict errors, the system's own security
// module, UTF-8 output and the signer reader.
const char* const kSignerScriptHead = R"PS($ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
Import-Module (Join-Path $PSHOME 'Modules\Microsoft.PowerShell.Security\Microsoft.PowerShell.Security.psd1')
[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false)
function Read-Signer($file) {
  try {
    $s = Get-AuthenticodeSignature -LiteralPath $file
    $marks = @()
    if ($s.SignerCertificate) {
      foreach ($ext in $s.SignerCertificate.Extensions) {
        if ($ext -is [System.Security.Cryptography.X509Certificates.X509EnhancedKeyUsageExtension]) {
          foreach ($u in $ext.EnhancedKeyUsages) {
            if ($u.Value.StartsWith('1.3.6.1.4.1.311.97.') -and $u.Value -ne '1.3.6.1.4.1.311.97.1.0') { $marks += $u.Value }
          }
        }
      }
    }
    $subject = ''
    if ($s.SignerCertificate) { $subject = $s.SignerCertificate.Subject }
    return [ordered]@{ status = [string]$s.Status; subject = $subject; identity = (($marks | Sort-Object) -join ' ') }
  } catch {
    return [ordered]@{ status = 'Unreadable'; subject = ''; identity = '' }
  }
}
)PS";

}  // namespace

const std::string& windowsSignatureScript() {
  static const std::string script = std::string(kSignerScriptHead) + R"PS(function Read-Programs($folder) {
  $base = $folder.TrimEnd('\')
  $out = @()
  foreach ($f in Get-ChildItem -LiteralPath $base -Recurse -Force -File) {
    $ext = $f.Extension.ToLowerInvariant()
    if ($ext -ne '.exe' -and $ext -ne '.dll') { continue }
    if (-not $f.FullName.StartsWith($base + '\', [StringComparison]::OrdinalIgnoreCase)) { throw 'a program lies outside its folder' }
    $entry = Read-Signer $f.FullName
    $entry.path = $f.FullName.Substring($base.Length + 1).Replace('\', '/')
    $out += $entry
  }
  return ,$out
}
$staged = $env:CORVANE_UPDATE_STAGED
$launcher = $env:CORVANE_UPDATE_LAUNCHER
$running = $env:CORVANE_UPDATE_RUNNING
$files = Read-Programs $staged
$l = Read-Signer $launcher
$l.path = 'Corvane.exe'
$files += $l
$catalog = $null
$cat = Join-Path $staged 'corvane-desktop.cat'
if (Test-Path -LiteralPath $cat -PathType Leaf) {
  try {
    $r = Test-FileCatalog -CatalogFilePath $cat -Path $staged -FilesToSkip 'corvane-desktop.cat' -Detailed
    $catalog = [ordered]@{ status = [string]$r.Status; signer = (Read-Signer $cat) }
  } catch {
    $catalog = [ordered]@{ status = 'Unreadable'; signer = (Read-Signer $cat) }
  }
}
$version = (Get-Item -LiteralPath (Join-Path $staged 'corvane-desktop.exe')).VersionInfo.ProductVersion
[ordered]@{
  running = (Read-Signer $running)
  runningFolder = (Read-Programs (Split-Path -Parent $running))
  files = $files
  catalog = $catalog
  stagedVersion = $version
} | ConvertTo-Json -Compress -Depth 5
)PS";
  return script;
}

std::vector<std::string> encodedPowerShellArguments(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand", utf16leBase64(script)};
}

WindowsSignatureReport readWindowsSignatureReportJson(const json::value& report) {
  if (!report.is_object()) throw std::runtime_error("the report is not a JSON object");
  const json::object& o = report.as_object();
  WindowsSignatureReport r;
  r.running = readSigner(o.if_contains("running"));
  r.runningFolder = readSigners(o.if_contains("runningFolder"));
  r.files = readSigners(o.if_contains("files"));
  const json::value* catalog = o.if_contains("catalog");
  if (catalog && catalog->is_object()) {
    r.catalog = WindowsCatalog{stringField(catalog->as_object(), "status"),
                               readSigner(catalog->as_object().if_contains("signer"))};
  }
  const json::value* version = o.if_contains("stagedVersion");
  if (version && version->is_string()) r.stagedVersion = std::string(version->as_string());
  return r;
}

std::optional<std::string> windowsUpdateRefusal(const WindowsSignatureReport& report, const std::string& version) {
  const WindowsSigner& running = report.running;
  if (running.status == "NotSigned") return std::nullopt;
  if (!running.valid()) return "the running corvane-desktop.exe signature is " + running.status;
  std::vector<WindowsSigner> trusted{running};
  for (const auto& [path, s] : report.runningFolder) {
    if (s.valid()) trusted.push_back(s);
  }
  for (const char* required : {"corvane-desktop.exe", "Corvane.exe"}) {
    bool found = std::any_of(report.files.begin(), report.files.end(),
                             [&](const auto& kv) { return lowerAsciiName(kv.first) == lowerAsciiName(required); });
    if (!found) return std::string("the update has no ") + required;
  }
  for (const auto& entry : report.files) {
    const std::string& path = entry.first;
    const WindowsSigner& s = entry.second;
    if (!s.valid()) return path + " signature is " + s.status;
    const std::string last = lowerAsciiName(lastSegment(path));
    const bool main = last == "corvane-desktop.exe" || last == "corvane.exe";
    const bool ok = main ? s.sameAs(running)
                         : std::any_of(trusted.begin(), trusted.end(), [&](const WindowsSigner& t) { return s.sameAs(t); });
    if (!ok) return path + " is signed by " + s.subject;
  }
  if (!report.catalog) return std::string("the update has no file catalog");
  if (report.catalog->status != "Valid") return "the file catalog check says " + report.catalog->status;
  const WindowsSigner& cat = report.catalog->signer;
  if (cat.valid() && cat.sameAs(running)) {
    std::optional<std::string> staged;
    if (report.stagedVersion) {
      staged = std::string(trimAscii(std::string_view(*report.stagedVersion).substr(0, report.stagedVersion->find('+'))));
    }
    if (staged == version) return std::nullopt;
    return "the update is Corvane " + (staged && !staged->empty() ? *staged : std::string("(no version)")) + ", not " +
           version;
  }
  return "the file catalog is signed by \"" + cat.subject + "\" (" + cat.status + ")";
}

UpdateRefused notFromPublisher(const std::string& publisher) {
  return UpdateRefused("it is not signed by " + publisher +
                       ", who made the Corvane you are using, so it may not be genuine. You are still on your current "
                       "version.");
}

Future<WindowsSignatureReport> readWindowsSignatureReport(WindowsSignatureRunner runner, std::string runningExecutable,
                                                          std::string stagedFolder, std::string stagedLauncher) {
  const std::string program = runner.powerShell.value_or(windowsPowerShellPath(runner.environment));
  ProcessCommand command;
  command.executable = program;
  command.arguments = encodedPowerShellArguments(windowsSignatureScript());
  command.environment = {{"CORVANE_UPDATE_STAGED", stagedFolder},
                         {"CORVANE_UPDATE_LAUNCHER", stagedLauncher},
                         {"CORVANE_UPDATE_RUNNING", runningExecutable}};
  ProcessResult result;
  std::string failure;
  try {
    auto running = runner.launcher->run(command, kScriptTimeout);
    result = co_await running;
  } catch (const TimeoutError&) {
    failure = "UpdateSignature: " + program + " took over 60 s";
  } catch (const std::exception& e) {
    failure = "UpdateSignature: could not start " + program + ": " + e.what();
  }
  if (!failure.empty()) {
    debugOut(runner, failure);
    throw UpdateRefused(kSignerNotChecked);
  }
  try {
    if (result.exitCode != 0) throw std::runtime_error("exit code " + std::to_string(result.exitCode));
    co_return readWindowsSignatureReportJson(json::parse(trimAscii(result.stdoutText)));
  } catch (const std::exception& e) {
    failure = "UpdateSignature: no report (" + std::string(e.what()) + "): " + std::string(trimAscii(result.stderrText));
  }
  debugOut(runner, failure);
  throw UpdateRefused(kSignerNotChecked);
}

const std::string& windowsScriptSignatureScript() {
  static const std::string script = std::string(kSignerScriptHead) + R"PS([ordered]@{
  running = (Read-Signer $env:CORVANE_UPDATE_RUNNING)
  script = (Read-Signer $env:CORVANE_INSTALL_SCRIPT)
} | ConvertTo-Json -Compress -Depth 3
)PS";
  return script;
}

std::optional<std::string> windowsScriptRefusal(const WindowsSigner& running, const WindowsSigner& script) {
  if (running.status == "NotSigned") return std::nullopt;
  if (!running.valid()) return "the running corvane-desktop.exe signature is " + running.status;
  if (!script.valid()) return "the install script signature is " + script.status;
  if (!script.sameAs(running)) return "the install script is signed by " + script.subject;
  return std::nullopt;
}

Future<void> verifyWindowsScript(WindowsSignatureRunner runner, std::string runningExecutable, std::string scriptPath) {
  const std::string program = runner.powerShell.value_or(windowsPowerShellPath(runner.environment));
  ProcessCommand command;
  command.executable = program;
  command.arguments = encodedPowerShellArguments(windowsScriptSignatureScript());
  command.environment = {{"CORVANE_INSTALL_SCRIPT", scriptPath}, {"CORVANE_UPDATE_RUNNING", runningExecutable}};
  std::string failure;
  WindowsSigner running, script;
  try {
    auto checking = runner.launcher->run(command, kScriptTimeout);
    ProcessResult result = co_await checking;
    if (result.exitCode != 0) throw std::runtime_error("exit code " + std::to_string(result.exitCode));
    json::value report = json::parse(trimAscii(result.stdoutText));
    if (!report.is_object()) throw std::runtime_error("the report is not a JSON object");
    running = readSigner(report.as_object().if_contains("running"));
    script = readSigner(report.as_object().if_contains("script"));
  } catch (const std::exception& e) {
    failure = "UpdateSignature: no script report (" + std::string(e.what()) + ")";
  }
  if (!failure.empty()) {
    debugOut(runner, failure);
    throw UpdateRefused(kSignerNotChecked);
  }
  if (auto reason = windowsScriptRefusal(running, script)) {
    debugOut(runner, "UpdateSignature: refused: " + *reason);
    throw notFromPublisher(running.name());
  }
}

Future<void> verifyWindowsUpdate(WindowsSignatureRunner runner, std::string runningExecutable, std::string stagedFolder,
                                 std::string stagedLauncher, std::string version) {
  auto reading = readWindowsSignatureReport(runner, runningExecutable, stagedFolder, stagedLauncher);
  WindowsSignatureReport report = co_await reading;
  if (report.running.status == "NotSigned") {
    debugOut(runner, "UpdateSignature: the running app is not signed; the update is checked by sha256 only");
    co_return;
  }
  if (auto reason = windowsUpdateRefusal(report, version)) {
    debugOut(runner, "UpdateSignature: refused: " + *reason);
    throw notFromPublisher(report.running.name());
  }
}

}  // namespace corvane
