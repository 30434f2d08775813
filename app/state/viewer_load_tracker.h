// The page-load state of one viewer pane: whether its page is loading,
// the retries after a connection failure (1, 2, 4, 8, 8 and 8 s) with the
// text shown meanwhile, and one load measurement per request.
//
//   ViewerLoadTracker tracker(begin, [&] { redraw(); }, [&](auto& url) { web.load(url); });
//   tracker.request(url);          // the pane starts loading
//   tracker.started(url); tracker.failed(-1004); tracker.finished(url);
//   tracker.dispose();             // the pane goes away
//
// UI loop only; its timer runs on the loop's clock.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/measurement/product_flow.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

inline constexpr char kViewerNoAnswer[] = "The viewer did not answer.";
inline constexpr char kViewerWaitingTitle[] = "Waiting for the viewer";

class ViewerLoadTracker {
 public:
  using End = std::function<void(ProductOutcome)>;
  using Begin = std::function<End()>;
  // The web view's codes: a cancelled and an interrupted navigation; could
  // not connect to the host, and the connection was lost.
  static constexpr int kCancelled = -999;
  static constexpr int kInterrupted = 102;
  static constexpr int kCannotConnect = -1004;
  static constexpr int kConnectionLost = -1005;
  static constexpr int kMaxRetries = 6;

  ViewerLoadTracker(Begin begin, std::function<void()> changed, std::function<void(const std::string&)> navigate);
  ViewerLoadTracker(const ViewerLoadTracker&) = delete;
  ViewerLoadTracker& operator=(const ViewerLoadTracker&) = delete;
  ~ViewerLoadTracker();

  void request(const std::string& url);
  void started(const std::string& url);
  void failed(int code);
  void finished(const std::optional<std::string>& url);
  void dispose();

  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  int attempt() const { return attempt_; }
  const std::optional<std::string>& url() const { return url_; }

 private:
  bool belongsToLoad(const std::optional<std::string>& url) const;
  void end(ProductOutcome outcome);

  Begin begin_;
  std::function<void()> changed_;
  std::function<void(const std::string&)> navigate_;
  std::optional<std::string> url_;
  std::set<std::string> loadUrls_;
  bool awaitingStart_ = false;
  int attempt_ = 0;
  Timer retryTimer_;
  std::optional<std::string> error_;
  bool loading_ = false;
  End pendingEnd_;
  Lifetime lifetime_;
};

}  // namespace corvane
