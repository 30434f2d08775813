// Opens a terminal link: a web address in the browser, a media file in the
// desktop's default application, from this computer's disk when the agent
// runs here or after a download from the agent's machine.
//
//   TerminalLinkOpener opener({.launch = launchExternal, .exists = fileExists, .home = "/home/me"});
//   std::optional<std::string> message = co_await opener.open(link, download, cancelled, local, folder);
//
// The answer is the one sentence to show, or none (opened, or no longer
// wanted). Only http/https addresses with a host and media files are opened;
// the target goes to the launcher as one argument, never through a shell.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/platform/remote_media_failure.h"
#include "ui/foundation/future.h"

namespace corvane {

struct TerminalLinkOpenerArgs {
  // Hands a URI to the desktop's default application; true when it took it.
  std::function<Future<bool>(std::string uri)> launch{};
  std::function<bool(const std::string& path)> exists{};
  // The user's home folder, or none.
  std::optional<std::string> home{};
  // Paths follow Windows conventions (drive letters and backslashes).
  bool windowsPaths = false;
};

class TerminalLinkOpener {
 public:
  static constexpr const char* kNotSupported = "This link is not supported.";
  static constexpr const char* kOtherMachine = "This file is on another machine.";
  static constexpr const char* kNotMedia = "Only images, videos, web pages and PDFs can be opened here.";
  static constexpr const char* kNoWorkingFolder =
      "Use the full file path to open this preview. The corvane\xE2\x80\x99s working folder is not available.";
  static constexpr const char* kNotOnThisComputer =
      "This file is not available on this computer. It may still be generating or may have moved.";
  static constexpr const char* kDownloadGone = "The downloaded preview is no longer available. Try again.";
  static constexpr const char* kNoDefaultApp = "Could not open this preview. Check that a default app is installed.";
  static constexpr const char* kOpenFailed =
      "Could not open this preview. Check that the file is accessible and a default app is installed.";

  explicit TerminalLinkOpener(TerminalLinkOpenerArgs args);

  // `download` fetches a remote link and gives the local copy's path (it may
  // fail with RemoteMediaException or RemoteMediaCancelled); `cancelled`
  // tells when the answer is no longer wanted; `local` is true when the
  // agent runs on this computer; `workingFolder` is the agent's project folder.
  Future<std::optional<std::string>> open(std::string link,
                                          std::function<Future<std::string>(const std::string& link)> download,
                                          std::function<bool()> cancelled, bool local,
                                          std::optional<std::string> workingFolder) const;

  // The file URI of a path (percent-encoded; drive paths as file:///C:/...).
  std::string fileUriOf(const std::string& path) const;

 private:
  Future<std::optional<std::string>> decide(std::string link,
                                            std::function<Future<std::string>(const std::string&)> download,
                                            std::function<bool()> cancelled, bool local,
                                            std::optional<std::string> workingFolder) const;

  TerminalLinkOpenerArgs a_;
};

// The desktop's default application through `xdg-open`, the URI as one
// argument.
Future<bool> launchExternal(std::string uri);

}  // namespace corvane
