#include "app/state/viewer_load_tracker.h"

#include <array>
#include <chrono>

#include "app/core/text_units.h"
#include "app/core/uri_text.h"

namespace corvane {

namespace {

constexpr std::array<int, ViewerLoadTracker::kMaxRetries> kRetrySeconds{1, 2, 4, 8, 8, 8};

// Scheme, host and port (the scheme's own when not written) of an address
// with a host; none otherwise.
std::optional<std::string> originOf(const std::string& url) {
  std::optional<UriParts> uri = parseAbsoluteUri(url);
  if (!uri || !uri->hasAuthority || uri->host.empty()) return std::nullopt;
  const std::string scheme = toLowerAscii(uri->scheme);
  std::string port(uri->port);
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  return scheme + "://" + toLowerAscii(uri->host) + ":" + port;
}

}  // namespace

ViewerLoadTracker::ViewerLoadTracker(Begin begin, std::function<void()> changed,
                                     std::function<void(const std::string&)> navigate)
    : begin_(std::move(begin)), changed_(std::move(changed)), navigate_(std::move(navigate)) {}

ViewerLoadTracker::~ViewerLoadTracker() { dispose(); }

void ViewerLoadTracker::request(const std::string& url) {
  retryTimer_.cancel();
  attempt_ = 0;
  url_ = url;
  awaitingStart_ = true;
  loadUrls_ = {url};
  error_.reset();
  loading_ = true;
  if (!pendingEnd_ && begin_) pendingEnd_ = begin_();
}

void ViewerLoadTracker::started(const std::string& url) {
  retryTimer_.cancel();
  // A navigation the tracker did not ask for (a link followed in the page).
  if (!awaitingStart_) loadUrls_.clear();
  awaitingStart_ = false;
  if (!url.empty()) loadUrls_.insert(url);
  loading_ = true;
  changed_();
}

void ViewerLoadTracker::failed(int code) {
  if (code == kCancelled || code == kInterrupted) {
    loading_ = false;
    changed_();
    return;
  }
  if ((code == kCannotConnect || code == kConnectionLost) && url_ && attempt_ < kMaxRetries) {
    error_ = kViewerNoAnswer;
    loading_ = true;
    const auto delay = std::chrono::seconds(kRetrySeconds[static_cast<std::size_t>(attempt_)]);
    ++attempt_;
    retryTimer_ = lifetime_.startTimer(delay, [this] {
      awaitingStart_ = true;
      navigate_(*url_);
    });
    changed_();
    return;
  }
  retryTimer_.cancel();
  error_ = kViewerNoAnswer;
  loading_ = false;
  end(ProductOutcome::failed);
  changed_();
}

bool ViewerLoadTracker::belongsToLoad(const std::optional<std::string>& url) const {
  if (!url || url->empty() || loadUrls_.empty() || loadUrls_.count(*url)) return true;
  std::optional<std::string> origin = originOf(*url);
  if (!origin) return false;
  for (const std::string& known : loadUrls_) {
    if (originOf(known) == origin) return true;
  }
  return false;
}

void ViewerLoadTracker::finished(const std::optional<std::string>& url) {
  if (!belongsToLoad(url)) return;
  retryTimer_.cancel();
  attempt_ = 0;
  awaitingStart_ = false;
  error_.reset();
  loading_ = false;
  end(ProductOutcome::ok);
  changed_();
}

void ViewerLoadTracker::dispose() {
  retryTimer_.cancel();
  end(ProductOutcome::cancelled);
  lifetime_.end();
}

void ViewerLoadTracker::end(ProductOutcome outcome) {
  End ending = std::move(pendingEnd_);
  pendingEnd_ = nullptr;
  if (ending) ending(outcome);
}

}  // namespace corvane
