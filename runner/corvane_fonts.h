// The runner's side of `corvane/fonts`: the installed font families, each
// with whether it is monospaced. GDI enumerates them on a worker thread;
// the platform thread never waits: a 50 ms timer on the main window looks
// for the end, and every call that arrived meanwhile gets the same answer.
// Nothing is kept between enumerations, so a newly installed font shows
// in the next answer.
//
//   auto fonts = std::make_shared<CorvaneFonts>(engine->messenger(), hwnd);
//   fonts->Register();
//   if (fonts->HandleTimer(message, wparam)) return 0;    // in the window procedure
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "runner/method_channel.h"

namespace corvane::runner {

inline constexpr UINT_PTR kFontsPollTimer = 0x4353;
inline constexpr UINT kFontsPollMs = 50;

class CorvaneFonts : public std::enable_shared_from_this<CorvaneFonts> {
 public:
  // One enumeration, shared with its worker thread.
  struct Job {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    bool failed = false;
    // Face name to (fixed pitch seen, symbol character set seen).
    std::map<std::wstring, std::pair<bool, bool>> families;
  };

  // `messenger` and `window` must outlive the service's registration.
  CorvaneFonts(BinaryMessenger* messenger, HWND window);
  ~CorvaneFonts();

  // Installs the channel's handler, which holds only a weak reference.
  void Register();
  // True for this service's poll timer, which it then handles.
  bool HandleTimer(UINT message, WPARAM wparam);
  // Ends the service: answers every waiting call with "CANCELLED". Once.
  void CancelJob();

 private:
  void StartJob(const MethodReply& reply);

  std::unique_ptr<RunnerMethodChannel> channel_;
  HWND window_;
  UINT_PTR timer_ = 0;
  bool shutDown_ = false;
  std::shared_ptr<Job> job_;
  std::deque<MethodReply> pending_;
};

// The reply list of a finished job: {family, mono} maps in face-name order;
// mono when fixed pitch was seen and no symbol character set.
ui::EncodableList BuildFontList(const CorvaneFonts::Job& job);

}  // namespace corvane::runner
