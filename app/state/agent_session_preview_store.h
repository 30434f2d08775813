// Session previews: what one agent session was last asked and last
// answered, cleaned for one-line display. Filled by live turn events
// (ingest) and by `agent_recent` fetches queued by warm, two at a time; at
// most 256 previews, least recently touched dropped first. Listeners hear
// one notification per 80 ms burst of changes.
//
//   SessionPreviewStore store(fetch, canFetch);
//   store.ingest({.agentId = "a1", .machineId = "m1", .sessionId = "s1"}, "text_delta", payload, false);
//   store.warm({key});
#pragma once

#include <boost/json/object.hpp>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/foundation/clock.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// Cleans a daemon text for display: none for a non-text or an empty one;
// terminal control sequences and control characters (but tab and line feed)
// removed, trimmed, and cut to `max` UTF-16 units with "…" (at the start
// when `tail`).
std::optional<std::string> previewText(const boost::json::value* value, std::size_t max, bool tail = false);
std::optional<std::string> previewText(const std::string& value, std::size_t max, bool tail = false);

struct SessionPreviewKey {
  std::string agentId;
  std::string machineId;
  std::optional<std::string> sessionId;
  auto operator<=>(const SessionPreviewKey&) const = default;
};

struct SessionPreview {
  std::vector<std::string> requests;          // newest first, at most 3
  std::vector<std::string> earlierResponses;  // newest first, at most 2
  std::optional<std::string> currentRequest;
  std::optional<std::string> liveResponse;
  std::optional<std::string> lastResponse;
  std::optional<std::string> summary;
  std::optional<std::string> activeTool;
  std::string deltaBuffer;
  bool turnActive = false;
  bool aborted = false;
  bool unavailable = false;
  std::optional<WallTime> updatedAt;
  std::optional<MonoTime> requestedAt;
  int64_t generation = 0;

  // Cached by searchText; the store resets it at every change.
  mutable std::optional<std::string> searchTextCache;

  std::optional<std::string> latestRequest() const {
    return requests.empty() ? std::nullopt : std::optional(requests.front());
  }
  // The request before the latest when the latest only acknowledges ("ok.").
  std::optional<std::string> earlierRequest() const;
  // The last response, else the summary; an earlier summary when that one
  // only reports a commit or push.
  std::optional<std::string> contextResponse() const;
  // The last response, else the summary (its last two paragraphs when it is
  // only a commit note).
  std::optional<std::string> responseExcerpt() const;
  bool hasContent() const { return latestRequest() || liveResponse || lastResponse || summary; }
  // The distinct texts a search matches, one a line, lower-cased.
  const std::string& searchText() const;
};

class SessionPreviewStore final : public Controller {
 public:
  using Fetch = std::function<Future<boost::json::object>(const SessionPreviewKey&)>;
  using CanFetch = std::function<bool(const SessionPreviewKey&)>;
  static constexpr std::size_t kMaxEntries = 256;
  static constexpr std::size_t kMaxQueued = 64;
  static constexpr std::size_t kMaxWarm = 32;
  static constexpr std::size_t kMaxInFlight = 2;
  static constexpr Duration kRefreshAfter = std::chrono::seconds(60);
  static constexpr Duration kNotifyAfter = std::chrono::milliseconds(80);

  SessionPreviewStore(Fetch fetch = nullptr, CanFetch canFetch = nullptr)
      : fetch_(std::move(fetch)), canFetch_(std::move(canFetch)) {}
  void setFetch(Fetch fetch, CanFetch canFetch) {
    fetch_ = std::move(fetch);
    canFetch_ = std::move(canFetch);
  }

  // The stored preview, untouched.
  const SessionPreview* read(const SessionPreviewKey& key) const;
  void warm(const std::vector<SessionPreviewKey>& keys, bool prioritize = false);
  void ingest(const SessionPreviewKey& key, const std::string& type, const boost::json::object& payload,
              bool appendDeltas);
  // Drops the agent's previews and queued keys of other sessions.
  void retainAgent(const std::string& machineId, const std::string& agentId,
                   const std::optional<std::string>& sessionId);
  void removeAgent(const std::string& machineId, const std::string& agentId);
  void clear();

  std::vector<SessionPreviewKey> queued() const { return {queue_.begin(), queue_.end()}; }
  const std::set<SessionPreviewKey>& inFlight() const { return inFlight_; }
  std::size_t size() const { return entries_.size(); }

 private:
  using Entry = std::shared_ptr<SessionPreview>;
  Entry entry(const SessionPreviewKey& key);
  bool admitted(const SessionPreviewKey& key) const { return fetch_ && (!canFetch_ || canFetch_(key)); }
  bool fresh(const SessionPreview& p) const;
  void drain();
  Future<void> fetchOne(SessionPreviewKey key, Entry preview);
  void rememberRequest(SessionPreview& p, const boost::json::value* value);
  void changed();
  template <class Pred>
  void dropWhere(Pred pred);

  Fetch fetch_;
  CanFetch canFetch_;
  std::list<std::pair<SessionPreviewKey, Entry>> entries_;  // least recently touched first
  std::map<SessionPreviewKey, std::list<std::pair<SessionPreviewKey, Entry>>::iterator> index_;
  std::list<SessionPreviewKey> queue_;
  std::set<SessionPreviewKey> inFlight_;
  Timer notifyTimer_;
  bool notifyPending_ = false;
};

}  // namespace corvane
