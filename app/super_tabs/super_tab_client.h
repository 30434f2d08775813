// The one owner of the signed-in account's open Swarms. Screens open a
// Swarm (one controller per Swarm id, shared by every caller), peek at an
// open one and release it; a release disposes the controller and then
// flushes its local state document. Binding another account raises the
// epoch: every open controller loses its access (its unsent work stays in
// its document), and a call made for an earlier epoch fails with
// FORBIDDEN without being sent. `swarm_changed` pushes reach the
// controllers. UI loop only.
//
//   SuperTabClient client({call, &store}, loop);
//   client.bind("p1");
//   auto controller = co_await client.open("t1");
//   client.swarmChanged(pushPayload);
//   client.release("t1");
#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/super_tabs/super_tab_controller.h"
#include "ui/foundation/future.h"
#include "ui/foundation/lifetime.h"
#include "ui/foundation/loop.h"

namespace corvane {

struct SuperTabClientHooks {
  SuperTabCall call;
  // The per-user store holding each Swarm's local state document.
  LocalKeyValueStore* store = nullptr;
  // The application state's change notification.
  std::function<void()> changed;
  SuperTabFileUploader fileUploader;
  // The computer's time zone; superTabLocalTimeZone when not set.
  std::function<std::optional<std::string>()> localTimeZone;
};

class SuperTabClient {
 public:
  using ControllerPtr = std::shared_ptr<SuperTabController>;

  SuperTabClient(SuperTabClientHooks hooks, Loop& loop);
  ~SuperTabClient();
  SuperTabClient(const SuperTabClient&) = delete;
  SuperTabClient& operator=(const SuperTabClient&) = delete;

  // The same future for every call while the Swarm is open or opening;
  // a failed open leaves nothing behind, so the next one starts afresh.
  Future<ControllerPtr> open(const std::string& tabId);
  ControllerPtr peek(const std::string& tabId) const;
  void release(const std::string& tabId);
  // The open controllers, in opening order.
  std::vector<ControllerPtr> loadedControllers() const;

  void bind(std::optional<std::string> accountId);
  const std::optional<std::string>& account() const { return account_; }
  int64_t epoch() const { return epoch_; }

  // A `swarm_changed` push: a heartbeat (neither `tabId` nor `parts`) or
  // {tabId, parts: ["main" | "machine", ...], lastChangedAt}.
  void swarmChanged(const boost::json::object& payload);
  bool pushing() const;
  void setPageVisible(bool visible);
  void setReading(const SuperTabReading& reading);

  // The client's own calls: the data, failing with SIGNED_OUT without an
  // account and ACCOUNT_CHANGED when the account changed meanwhile.
  Future<boost::json::value> request(std::string method, std::string path, std::optional<boost::json::object> body);

  static constexpr Duration kPushLease = std::chrono::seconds(300);

 private:
  Future<ControllerPtr> runOpen(std::string tabId);
  SuperTabCall guardedCall(int64_t epoch);
  void disposeAndFlush(const ControllerPtr& controller);

  SuperTabClientHooks hooks_;
  Loop& loop_;
  Lifetime life_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<std::string> account_;
  int64_t epoch_ = 0;
  SuperTabReading reading_;
  bool pageVisible_ = true;
  bool restedHeartbeat_ = false;
  std::optional<MonoTime> lastHeartbeat_;
  std::optional<MonoTime> pushUntil_;
  std::map<std::string, Future<ControllerPtr>> openings_;
  std::map<std::string, ControllerPtr> controllers_;
  std::vector<std::string> order_;
  std::map<std::string, int64_t> closeCounts_;
};

}  // namespace corvane
