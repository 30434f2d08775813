// The process-wide holder of `corvane://` links that reach the program on
// its command line. Until the application calls "ready" on
// `corvane/community_links` they are queued (at most 20, in arrival order)
// and handed over in that call's reply; afterwards each is sent at once
// as "open".
//
//   CommunityLinks::Instance().OpenCommunityLinks(args);
//   CommunityLinks::Instance().RegisterCommunityLinksChannel(engine->messenger());
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/method_channel.h"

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

  // Makes the channel (replacing an earlier one) and answers its calls;
  // the ready flag and the queue stay as they are.
  void RegisterCommunityLinksChannel(BinaryMessenger* messenger);
  // Removes the channel; links are queued again.
  void CloseCommunityLinksChannel();
  bool ready() const { return ready_; }

 private:
  void HandleCommunityLinksCall(const ui::MethodCall& call, const MethodReply& reply);

  std::deque<std::string> queue_;
  std::unique_ptr<RunnerMethodChannel> channel_;
  bool ready_ = false;
};

}  // namespace corvane::runner
