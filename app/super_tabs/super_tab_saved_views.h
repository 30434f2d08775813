// Saved Swarm views of the one account that owns them on this computer:
// at most 3 per account (most recently used first), each at most 524,288
// bytes of JSON (other conversations are dropped to fit), every write and
// index change in one serial queue.
//
//   SuperTabSavedViews views(files);
//   bool written = co_await views.write("p1", "t1", controller.savedView());
//   std::optional<json::object> view = co_await views.readInTurn("p1", "t1");
#pragma once

#include <boost/json.hpp>

#include <optional>
#include <set>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/future.h"

namespace corvane {

class SwarmViewFiles;

class SuperTabSavedViews {
 public:
  static constexpr size_t kByteLimit = 524288;
  static constexpr size_t kViewsPerAccount = 3;

  // `sweeper`, when given, also removes an account's stray view files.
  explicit SuperTabSavedViews(LocalKeyValueStore& files, SwarmViewFiles* sweeper = nullptr)
      : files_(files), sweeper_(sweeper) {}

  static std::string viewKey(const std::string& accountId, const std::string& tabId) {
    return "super_tab.view." + accountId + "." + tabId;
  }
  static std::string indexKey(const std::string& accountId) { return "super_tab.views." + accountId; }

  // The view at once; marking it used is queued behind.
  Future<std::optional<boost::json::object>> read(std::string accountId, std::string tabId);
  Future<std::optional<boost::json::object>> readInTurn(std::string accountId, std::string tabId);
  // False when the account does not own the views or the view does not fit.
  Future<bool> write(std::string accountId, std::string tabId, boost::json::object view);
  Future<void> forget(std::string accountId, std::string tabId);
  Future<void> keepOnly(std::string accountId, std::set<std::string> tabIds);
  // Makes `accountId` (or nobody) the owner; forgets other accounts' views.
  Future<void> claim(std::optional<std::string> accountId, std::optional<std::string> leaving = std::nullopt);
  Future<void> clear(std::string accountId);

 private:
  template <class T, class Step>
  Future<T> queued(Step step);
  Future<std::optional<boost::json::object>> readView(std::string accountId, std::string tabId);
  Future<std::vector<std::string>> tabs(std::string accountId);
  Future<void> markUsed(std::string accountId, std::string tabId);
  Future<void> forgetView(std::string accountId, std::string tabId);
  Future<void> forgetAccount(std::string accountId);
  Future<bool> writeNow(std::string accountId, std::string tabId, boost::json::object view);
  Future<void> claimNow(std::optional<std::string> accountId, std::optional<std::string> leaving);
  Future<void> clearNow(std::string accountId);

  LocalKeyValueStore& files_;
  SwarmViewFiles* sweeper_;
  Future<void> tail_ = readyVoid();
};

}  // namespace corvane
