#include "app/state/agent_session_preview_store.h"

#include <algorithm>

#include "app/core/text_pattern.h"
#include "app/core/text_units.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

namespace {

// The last `units` UTF-16 units of `text`, never splitting a character.
std::string_view lastUtf16(std::string_view text, std::size_t units) {
  std::size_t total = utf16Length(text);
  if (total <= units) return text;
  std::string_view head = cutUtf16(text, total - units);
  std::string_view rest = text.substr(head.size());
  // A surrogate pair straddling the cut was left out of the head: skip it.
  while (utf16Length(rest) > units) rest = rest.substr(cutCodePoints(rest, 1).size());
  return rest;
}

// Without "ESC [ params intermediates final" sequences and the control
// characters but tab and line feed.
std::string stripControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3f) ++j;
      while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2f) ++j;
      if (j < s.size() && s[j] >= 0x40 && s[j] <= 0x7e) {
        i = j;
        continue;
      }
    }
    if ((c <= 0x08) || (c >= 0x0b && c <= 0x1f) || c == 0x7f) continue;
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> previewText(const std::string& value, std::size_t max, bool tail) {
  if (value.empty()) return std::nullopt;
  std::string_view text = value;
  if (utf16Length(text) > 2 * max) text = tail ? lastUtf16(text, 2 * max) : cutUtf16(text, 2 * max);
  std::string cleaned = stripControls(text);
  std::string trimmed(trimWhiteSpace(cleaned));
  if (trimmed.empty()) return std::nullopt;
  if (utf16Length(trimmed) <= max) return trimmed;
  if (tail) return "…" + std::string(lastUtf16(trimmed, max));
  return std::string(cutUtf16(trimmed, max)) + "…";
}

std::optional<std::string> previewText(const json::value* value, std::size_t max, bool tail) {
  if (!value || !value->is_string()) return std::nullopt;
  return previewText(std::string(value->get_string()), max, tail);
}

std::optional<std::string> SessionPreview::earlierRequest() const {
  static const TextPattern kAcknowledgement(
      "(?i)(ok(ay)?|yes|yeah|sure|continue|go ahead|thanks?|thank you|commit( and| &) push|commit and push)[.! ]*");
  if (requests.size() < 2 || !kAcknowledgement.matches(requests.front())) return std::nullopt;
  return requests[1];
}

std::optional<std::string> SessionPreview::contextResponse() const {
  static const TextPattern kCommitNote(
      "(?i)^(?:(?:i['\u2019]ll|i will|i['\u2019]m)\\s+)?(?:commit(?:ted|ting)?|push(?:ed|ing)?)\\b");
  const std::optional<std::string>& text = lastResponse ? lastResponse : summary;
  if (!text) return std::nullopt;
  if (!earlierResponses.empty() && kCommitNote.find(trimWhiteSpace(*text)).has_value()) return earlierResponses.front();
  return text;
}

std::optional<std::string> SessionPreview::responseExcerpt() const {
  if (lastResponse) return lastResponse;
  if (!summary || summary == contextResponse()) return summary;
  static const TextPattern kParagraphBreak("\n\\s*\n");
  std::vector<std::string_view> paragraphs;
  std::string_view rest = *summary;
  while (auto m = kParagraphBreak.find(rest)) {
    const auto at = static_cast<std::size_t>(m->start(0));
    paragraphs.push_back(rest.substr(0, at));
    rest.remove_prefix(at + m->group(0)->size());
  }
  paragraphs.push_back(rest);
  if (paragraphs.size() < 3) return summary;
  return std::string(paragraphs[paragraphs.size() - 2]) + "\n\n" + std::string(paragraphs.back());
}

const std::string& SessionPreview::searchText() const {
  if (searchTextCache) return *searchTextCache;
  std::vector<std::string> parts;
  auto add = [&](const std::optional<std::string>& text) {
    if (text && std::find(parts.begin(), parts.end(), *text) == parts.end()) parts.push_back(*text);
  };
  add(currentRequest);
  add(latestRequest());
  add(earlierRequest());
  add(liveResponse);
  add(responseExcerpt());
  for (const std::string& r : earlierResponses) add(r);
  add(activeTool);
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += '\n';
    joined += part;
  }
  searchTextCache = toLowerText(joined);
  return *searchTextCache;
}

const SessionPreview* SessionPreviewStore::read(const SessionPreviewKey& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second->second.get();
}

SessionPreviewStore::Entry SessionPreviewStore::entry(const SessionPreviewKey& key) {
  Entry preview;
  if (auto it = index_.find(key); it != index_.end()) {
    preview = it->second->second;
    entries_.erase(it->second);
    index_.erase(it);
  } else {
    preview = std::make_shared<SessionPreview>();
  }
  preview->searchTextCache.reset();
  entries_.emplace_back(key, preview);
  index_[key] = std::prev(entries_.end());
  while (entries_.size() > kMaxEntries) {
    index_.erase(entries_.front().first);
    entries_.pop_front();
  }
  return preview;
}

bool SessionPreviewStore::fresh(const SessionPreview& p) const {
  return p.requestedAt && Loop::current().clock().now() - *p.requestedAt < kRefreshAfter;
}

void SessionPreviewStore::warm(const std::vector<SessionPreviewKey>& keys, bool prioritize) {
  std::vector<SessionPreviewKey> freshKeys;
  for (std::size_t i = 0; i < keys.size() && i < kMaxWarm; ++i) {
    const auto& key = keys[i];
    if (inFlight_.contains(key) || !admitted(key)) continue;
    if (const SessionPreview* p = read(key); p && fresh(*p)) continue;
    freshKeys.push_back(key);
  }
  if (prioritize) {
    std::list<SessionPreviewKey> rebuilt(freshKeys.begin(), freshKeys.end());
    for (const auto& k : queue_) {
      if (std::find(rebuilt.begin(), rebuilt.end(), k) == rebuilt.end()) rebuilt.push_back(k);
    }
    queue_ = std::move(rebuilt);
  } else {
    for (const auto& k : freshKeys) {
      if (std::find(queue_.begin(), queue_.end(), k) == queue_.end()) queue_.push_back(k);
    }
  }
  while (queue_.size() > kMaxQueued) queue_.pop_back();
  drain();
}

void SessionPreviewStore::drain() {
  while (inFlight_.size() < kMaxInFlight && !queue_.empty()) {
    SessionPreviewKey key = queue_.front();
    queue_.pop_front();
    if (!admitted(key)) continue;
    Entry preview = entry(key);
    if (fresh(*preview)) continue;
    preview->requestedAt = Loop::current().clock().now();
    inFlight_.insert(key);
    fetchOne(key, preview).ignore();
  }
}

Future<void> SessionPreviewStore::fetchOne(SessionPreviewKey key, Entry preview) {
  int64_t generation = preview->generation;
  std::optional<json::object> reply;
  bool failed = false;
  try {
    auto pending = guard(fetch_(key));
    reply = co_await pending;
  } catch (...) {
    failed = true;
  }
  auto stillCurrent = [&] {
    auto it = index_.find(key);
    return it != index_.end() && it->second->second == preview && admitted(key);
  };
  if (stillCurrent()) {
    if (failed) {
      preview->unavailable = true;
      preview->searchTextCache.reset();
      changed();
    } else {
      const auto* agentId = reply->if_contains("agentId");
      if (reply->contains("error") || (agentId && !(agentId->is_string() && agentId->get_string() == key.agentId))) {
        preview->unavailable = true;
      } else if (generation == preview->generation) {
        if (const auto* asks = reply->if_contains("asks"); asks && asks->is_array()) {
          const auto& list = asks->get_array();
          std::size_t n = std::min<std::size_t>(3, list.size());
          for (std::size_t i = n; i-- > 0;) rememberRequest(*preview, &list[i]);
        }
        if (const auto* events = reply->if_contains("events"); events && events->is_array()) {
          std::vector<std::string> found;
          const auto& list = events->get_array();
          for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
            if (!list[i].is_object()) continue;
            const auto& e = list[i].get_object();
            const auto* kind = e.if_contains("kind");
            if (!kind || !kind->is_string() || kind->get_string() != "summary") continue;
            auto text = previewText(e.if_contains("fullText"), 6000);
            if (!text) text = previewText(e.if_contains("text"), 6000);
            if (!text) text = previewText(e.if_contains("recap"), 6000);
            if (text && std::find(found.begin(), found.end(), *text) == found.end()) found.push_back(*text);
          }
          if (!found.empty()) {
            preview->summary = found.front();
            preview->earlierResponses.assign(found.begin() + 1, found.end());
          }
        }
        preview->unavailable = false;
        preview->updatedAt = Loop::current().clock().wallNow();
      }
      preview->searchTextCache.reset();
      changed();
    }
  }
  inFlight_.erase(key);
  drain();
}

void SessionPreviewStore::rememberRequest(SessionPreview& p, const json::value* value) {
  auto text = previewText(value, 1600);
  if (!text) return;
  std::erase(p.requests, *text);
  p.requests.insert(p.requests.begin(), *text);
  if (p.requests.size() > 3) p.requests.pop_back();
}

void SessionPreviewStore::ingest(const SessionPreviewKey& key, const std::string& type, const json::object& payload,
                                 bool appendDeltas) {
  static const std::set<std::string> kTypes{"turn_started", "user_message", "text_delta",
                                            "tool_start",   "tool_end",     "turn_ended"};
  if (!kTypes.contains(type)) return;
  Entry p = entry(key);
  ++p->generation;
  p->updatedAt = Loop::current().clock().wallNow();
  p->unavailable = false;
  if (type == "turn_started") {
    p->turnActive = true;
    p->aborted = false;
    p->currentRequest = previewText(payload.if_contains("userMessage"), 1600);
    rememberRequest(*p, payload.if_contains("userMessage"));
    p->liveResponse.reset();
    p->activeTool.reset();
    p->deltaBuffer.clear();
  } else if (type == "user_message") {
    rememberRequest(*p, payload.if_contains("content"));
    if (p->turnActive) p->currentRequest = p->latestRequest();
  } else if (type == "text_delta") {
    const auto* content = payload.if_contains("content");
    if (content && content->is_string() && !content->get_string().empty()) {
      if (appendDeltas) {
        p->deltaBuffer += std::string(content->get_string());
        if (utf16Length(p->deltaBuffer) > 6500) p->deltaBuffer = std::string(lastUtf16(p->deltaBuffer, 6500));
        p->liveResponse = previewText(p->deltaBuffer, 6000, true);
      } else {
        p->liveResponse = previewText(content, 6000, true);
      }
      p->activeTool.reset();
    }
  } else if (type == "tool_start") {
    p->deltaBuffer.clear();
    p->activeTool = previewText(payload.if_contains("tool"), 100);
  } else if (type == "tool_end") {
    if (p->activeTool && p->activeTool == previewText(payload.if_contains("tool"), 100)) p->activeTool.reset();
  } else if (type == "turn_ended") {
    p->turnActive = false;
    const auto* aborted = payload.if_contains("aborted");
    p->aborted = aborted && aborted->is_bool() && aborted->get_bool();
    if (p->liveResponse) p->lastResponse = p->liveResponse;
    p->liveResponse.reset();
    p->activeTool.reset();
  }
  changed();
}

template <class Pred>
void SessionPreviewStore::dropWhere(Pred pred) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (pred(it->first)) {
      index_.erase(it->first);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  queue_.remove_if(pred);
}

void SessionPreviewStore::retainAgent(const std::string& machineId, const std::string& agentId,
                                      const std::optional<std::string>& sessionId) {
  dropWhere([&](const SessionPreviewKey& k) {
    return k.machineId == machineId && k.agentId == agentId && k.sessionId != sessionId;
  });
}

void SessionPreviewStore::removeAgent(const std::string& machineId, const std::string& agentId) {
  dropWhere([&](const SessionPreviewKey& k) { return k.machineId == machineId && k.agentId == agentId; });
}

void SessionPreviewStore::clear() {
  entries_.clear();
  index_.clear();
  queue_.clear();
  notifyTimer_.cancel();
  notifyPending_ = false;
}

void SessionPreviewStore::changed() {
  if (notifyPending_) return;
  notifyPending_ = true;
  notifyTimer_ = startTimer(kNotifyAfter, [this] {
    notifyPending_ = false;
    notifyListeners();
  });
}

}  // namespace corvane
