// Delivery receipts of the person's latest message and the notification
// level of each conversation. While the latest own message of the
// selected conversation is queued (10 minutes) or claimed or uncertain
// (an hour), it is read again at most every 30 s on the poll tick. A
// chosen level shows at once and stays until a later state read brings
// the service's setting. Owned by its controller; UI loop only.
//
//   auto& r = controller.receipts();
//   co_await r.setNotify("c1", SuperTabNotify::muted);   // false: "Could not change notifications. Try again."
//   r.notifyOf("c1");
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/super_tabs/super_tab_message.h"
#include "app/super_tabs/super_tab_snapshot.h"
#include "ui/foundation/clock.h"
#include "ui/foundation/future.h"

namespace corvane {

class SuperTabController;

class SuperTabReceipts {
 public:
  static constexpr Duration kQueuedWatch = std::chrono::seconds(600);
  static constexpr Duration kClaimedWatch = std::chrono::seconds(3600);
  static constexpr Duration kReadEvery = std::chrono::seconds(30);

  explicit SuperTabReceipts(SuperTabController& controller);

  SuperTabNotify notifyOf(const std::string& conversationId) const;
  Future<bool> setNotify(std::string conversationId, SuperTabNotify level);
  // Whether the latest own message of the conversation is still watched.
  bool receiptOpen(const std::string& conversationId);
  // The poll tick: reads the watched receipt when it is due.
  void checkReceipt();
  // A read brought the message `id` with its receipt.
  void receiptRead(const std::string& messageId);
  // A state read numbered `readNumber` built a new snapshot.
  void snapshotBuilt(int64_t readNumber);
  void forget();
  // True when every main-chat message after `sequence` is the person's
  // own and there is at least one; false on any failure.
  Future<bool> onlyOwnSince(std::string conversationId, int64_t sequence);
  // A notice for the conversation view to open: (id, kind).
  void openNotice(const std::string& kind, const std::string& id);
  std::optional<std::pair<std::string, std::string>> takePendingNotice();

 private:
  std::optional<SuperTabMessage> latestOwn(const std::string& conversationId) const;
  Future<void> readReceipt(std::string conversationId, SuperTabMessage own);

  SuperTabController& c_;
  std::optional<std::string> receiptId_;
  std::optional<MonoTime> receiptSince_;
  std::optional<MonoTime> receiptReadAt_;
  std::map<std::string, SuperTabNotify> notifyPending_;
  std::map<std::string, std::pair<SuperTabNotify, int64_t>> notifyConfirmed_;
  uint64_t notifyTurn_ = 0;
  std::optional<std::pair<std::string, std::string>> pendingNotice_;
};

// The wire name of a level and back; unknown names give none.
const char* superTabNotifyName(SuperTabNotify level);
std::optional<SuperTabNotify> superTabNotifyOf(std::string_view name);

}  // namespace corvane
