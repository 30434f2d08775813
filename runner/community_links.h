// The process-wide holder of `corvane://` links that reach the program on
// its command line, kept in arrival order until the application takes them.
// Only the link check and the queue live here; the channel that hands the
// links to the application is not part of this build yet.
//
//   CommunityLinks::Instance().OpenCommunityLinks(args);
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace corvane::runner {

class CommunityLinks {
 public:
  static CommunityLinks& Instance();

  // Keeps one UTF-8 text when it is a link (11 to 240 bytes, beginning with
  // the scheme in any letter case) and the queue has room; drops it otherwise.
  void OpenCommunityLink(const std::string& text);
  void OpenCommunityLinks(const std::vector<std::string>& texts);
  // Splits a command line another instance received and opens each argument.
  void OpenCommunityLinksFromCommandLine(const wchar_t* commandLine);

  // The queued links, oldest first, leaving the queue empty.
  std::vector<std::string> TakeQueued();

 private:
  std::deque<std::string> queue_;
};

}  // namespace corvane::runner
