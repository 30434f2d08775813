#include "app/terminal/terminal_link_opener.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/core/uri_text.h"
#include "app/platform/process_launcher.h"
#include "app/terminal/terminal_links.h"

namespace corvane {
namespace {

bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool startsWithDriveLetter(std::string_view text) {
  return text.size() >= 3 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
         text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// A URI path percent-decoded; as written when an escape is malformed.
std::string percentDecoded(std::string_view text) { return decodeUriComponent(text).value_or(std::string(text)); }

bool isLocalHost(const std::string& host) { return host.empty() || host == "localhost"; }

bool fileExistsOnDisk(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TerminalLinkOpener::TerminalLinkOpener(TerminalLinkOpenerArgs args) : a_(std::move(args)) {
  if (!a_.launch) a_.launch = launchExternal;
  if (!a_.exists) a_.exists = fileExistsOnDisk;
}

std::string TerminalLinkOpener::fileUriOf(const std::string& path) const {
  std::string p = path;
  if (a_.windowsPaths) std::replace(p.begin(), p.end(), '\\', '/');
  const bool drive = a_.windowsPaths && startsWithDriveLetter(path);
  std::string out = drive ? "file:///" : "file://";
  size_t from = 0;
  for (bool first = true;; first = false) {
    const size_t slash = p.find('/', from);
    const std::string_view segment = std::string_view(p).substr(from, slash == std::string::npos ? slash : slash - from);
    out += first && drive ? std::string(segment) : encodeUriComponent(segment);
    if (slash == std::string::npos) break;
    out += '/';
    from = slash + 1;
  }
  return out;
}

Future<std::optional<std::string>> TerminalLinkOpener::open(
    std::string link, std::function<Future<std::string>(const std::string&)> download, std::function<bool()> cancelled,
    bool local, std::optional<std::string> workingFolder) const {
  try {
    Future<std::optional<std::string>> decided =
        decide(std::move(link), std::move(download), cancelled, local, std::move(workingFolder));
    std::optional<std::string> message = co_await std::move(decided);
    co_return message;
  } catch (const RemoteMediaCancelled&) {
    co_return std::nullopt;
  } catch (const RemoteMediaException& e) {
    co_return std::string(e.what());
  } catch (...) {
    co_return std::string(kOpenFailed);
  }
}

Future<std::optional<std::string>> TerminalLinkOpener::decide(
    std::string link, std::function<Future<std::string>(const std::string&)> download, std::function<bool()> cancelled,
    bool local, std::optional<std::string> workingFolder) const {
  if (hasControlCharacter(link)) co_return std::string(kNotSupported);
  const std::optional<TerminalUri> uri = parseTerminalUri(link);
  if (!uri) co_return std::string(kNotSupported);
  const char separator = a_.windowsPaths ? '\\' : '/';
  std::string target;
  if (uri->scheme == "http" || uri->scheme == "https") {
    if (uri->host.empty()) co_return std::string(kNotSupported);
    target = link;
  } else if (local) {
    std::string path;
    if (uri->scheme == "file") {
      if (!isLocalHost(uri->host)) co_return std::string(kOtherMachine);
      path = percentDecoded(uri->path);
      if (a_.windowsPaths) {
        if (path.size() >= 3 && path[0] == '/' && startsWithDriveLetter(std::string_view(path).substr(1))) {
          path.erase(0, 1);
        }
        for (char& c : path) {
          if (c == '/') c = '\\';
        }
      }
    } else if (!uri->scheme.empty() && !(a_.windowsPaths && startsWithDriveLetter(link))) {
      co_return std::string(kNotSupported);
    } else {
      path = link;
    }
    if (path.starts_with("~/") && a_.home) path = *a_.home + "/" + path.substr(2);
    if (!isMediaPath(path)) co_return std::string(kNotMedia);
    const auto absolute = [this](const std::string& p) {
      return a_.windowsPaths ? startsWithDriveLetter(p) : p.starts_with('/');
    };
    if (!absolute(path)) {
      if (!workingFolder || !absolute(*workingFolder)) co_return std::string(kNoWorkingFolder);
      std::string joined = *workingFolder;
      if (!joined.ends_with(separator)) joined += separator;
      path = joined + path;
    }
    if (!a_.exists(path)) co_return std::string(kNotOnThisComputer);
    target = fileUriOf(path);
  } else {
    if (uri->scheme == "file" && !isLocalHost(uri->host)) co_return std::string(kOtherMachine);
    if (uri->scheme != "file" && !uri->scheme.empty() && !(a_.windowsPaths && startsWithDriveLetter(link))) {
      co_return std::string(kNotSupported);
    }
    if (uri->scheme == "file" ? !isMediaPath(uri->path) : !isMediaPath(link)) co_return std::string(kNotMedia);
    Future<std::string> fetched = download(link);
    const std::string path = co_await std::move(fetched);
    if (cancelled()) co_return std::nullopt;
    if (!a_.exists(path)) co_return std::string(kDownloadGone);
    target = fileUriOf(path);
  }
  if (cancelled()) co_return std::nullopt;
  Future<bool> launched = a_.launch(target);
  const bool ok = co_await std::move(launched);
  if (!ok) co_return std::string(kNoDefaultApp);
  co_return std::nullopt;
}

Future<bool> launchExternal(std::string uri) {
  ProcessCommand command;
  command.executable = "xdg-open";
  command.arguments.push_back(std::move(uri));
  Future<ProcessResult> run = ProcessLauncher::system().run(std::move(command));
  ProcessResult result = co_await std::move(run);
  co_return result.exitCode == 0;
}

}  // namespace corvane
