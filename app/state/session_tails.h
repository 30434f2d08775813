// The last turns of agent sessions that no terminal shows, turn by turn
// (asked, answered, tools run), fetched from the daemons, merged by turn so
// no turn occurs twice, paged back on demand, and kept for at most 20
// sessions, least recently used evicted first.
//
//   SessionTails tails(loop, reader);
//   co_await tails.want({"m1", "s1"});           // once per opening
//   if (const SessionTail* t = tails.read({"m1", "s1"})) show(t->rows);
//   tails.older({"m1", "s1"}).ignore();          // the page before the first row
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

struct SessionTailKey {
  std::string machineId;
  std::string sessionId;
  auto operator<=>(const SessionTailKey&) const = default;
};

struct SessionTailRow {
  int64_t turn = 0;
  std::optional<WallTime> at = {};
  std::string ask = {};
  std::string answer = {};
  std::vector<std::string> tools = {};

  // None unless an object with an integer `turn`.
  static std::optional<SessionTailRow> fromJson(const boost::json::value& json);
  bool operator==(const SessionTailRow&) const = default;
};

struct SessionTail {
  std::vector<SessionTailRow> rows = {};  // oldest first
  bool hasMore = false;
  int64_t total = 0;
  WallTime fetchedAt = {};
  std::optional<SessionTailRow> lastAsk = {};
  bool externalOpen = false;
  std::optional<std::string> openIn = {};  // "terminal", "app", "corvane" or "maybe"

  // None unless `rows` is a list.
  static std::optional<SessionTail> fromReply(const boost::json::object& reply, WallTime fetchedAt);
};

class SessionTails final : public Controller {
 public:
  static constexpr std::size_t kCapacity = 20;
  static constexpr Duration kFailureRest = std::chrono::seconds(60);
  // Gives the reply of a `session_tail` page, none when it failed or held an error.
  using Reader = std::function<Future<std::optional<boost::json::object>>(
      const std::string& machineId, const std::string& sessionId, std::optional<int64_t> beforeTurn)>;

  SessionTails(Loop& loop, Reader reader, std::size_t capacity = kCapacity)
      : loop_(loop), read_(std::move(reader)), capacity_(capacity) {}

  // The cached tail, now the most recently used; never fetches.
  const SessionTail* read(const SessionTailKey& key);
  Future<void> want(const SessionTailKey& key);
  bool unavailable(const SessionTailKey& key) const;
  Future<void> older(SessionTailKey key);
  bool loadingOlder(const SessionTailKey& key) const { return loadingOlder_.contains(key); }
  void opened() { wanted_.clear(); }
  void clear();
  void dispose() override;
  std::size_t size() const { return order_.size(); }

 private:
  Future<void> fetchLatest(SessionTailKey key);
  const SessionTail* cached(const SessionTailKey& key) const;
  void put(const SessionTailKey& key, SessionTail tail);

  Loop& loop_;
  Reader read_;
  std::size_t capacity_;
  std::list<std::pair<SessionTailKey, SessionTail>> order_;  // least recently used first
  std::map<SessionTailKey, std::list<std::pair<SessionTailKey, SessionTail>>::iterator> index_;
  std::map<SessionTailKey, Future<void>> latest_;
  std::set<SessionTailKey> loadingOlder_;
  std::map<SessionTailKey, MonoTime> failedAt_;
  std::set<SessionTailKey> wanted_;
  bool disposed_ = false;
};

}  // namespace corvane
