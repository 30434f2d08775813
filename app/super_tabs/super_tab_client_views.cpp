// The client's saved views of open Swarms and the account rules of the
// stored Swarm data.
#include "app/super_tabs/super_tab_client.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

LocalKeyValueStore* SuperTabClient::storage() {
  if (!hooks_.store) return nullptr;
  if (!storage_) {
    storage_ = std::make_unique<SwarmAccountStorage>(*hooks_.store, [this](const std::string& account) {
      return !reading_.forgetsWebOnly() || account_ == account;
    });
  }
  return storage_.get();
}

void SuperTabClient::saveViewSoon(const std::string& tabId) {
  if (auto pending = saveTimers_.find(tabId); pending != saveTimers_.end() && pending->second.isActive()) return;
  Duration wait = Duration::zero();
  if (auto last = savedAt_.find(tabId); last != savedAt_.end()) {
    wait = std::max(Duration::zero(), kViewSaveEvery - (loop_.clock().now() - last->second));
  }
  saveTimers_[tabId] = life_.startTimer(wait, [this, tabId] { saveView(tabId); });
}

void SuperTabClient::saveView(const std::string& tabId) {
  saveTimers_.erase(tabId);
  ControllerPtr controller = peek(tabId);
  if (!controller || !account_ || !hooks_.views) return;
  std::optional<json::object> view = controller->savedView();
  if (!view) return;
  savedAt_[tabId] = loop_.clock().now();
  savedVersion_[tabId] = controller->viewRevision();
  Future<bool> written = hooks_.views->write(*account_, tabId, std::move(*view));
  written.onComplete(life_.guard([this, written] {
    if (written.hasError() || !written.value()) return;
    ++savedViewsChanged_;
    if (hooks_.changed) hooks_.changed();
  }));
}

void SuperTabClient::cancelViewSaves() {
  saveTimers_.clear();
  savedAt_.clear();
  savedVersion_.clear();
}

Future<void> SuperTabClient::clearSavedViews() {
  saveTimers_.clear();
  if (!account_ || !hooks_.views) return readyVoid();
  return hooks_.views->clear(*account_);
}

void SuperTabClient::claimViews(std::optional<std::string> leaving) {
  if (!reading_.savesViews) return;
  if (hooks_.views) hooks_.views->claim(account_, leaving).ignore();
  forgetSignedOut(std::move(leaving));
}

void SuperTabClient::forgetSignedOut(std::optional<std::string> leaving) {
  if (!reading_.forgetsWebOnly() || !hooks_.store) return;
  LocalKeyValueStore& store = *hooks_.store;
  std::optional<std::string> account = account_;
  Future<void> before = forgetChain_;
  forgetChain_ = [](Future<void> previous, LocalKeyValueStore& into, std::optional<std::string> bound,
                    std::optional<std::string> left) -> Future<void> {
    try {
      co_await previous;
    } catch (const std::exception&) {
    }
    try {
      Future<void> forgetting = forgetSwarmAccounts(into, std::move(bound), std::move(left));
      co_await forgetting;
    } catch (const std::exception&) {
      // The record is written again at the next account change.
    }
  }(before, store, account, std::move(leaving));
}

Future<void> SuperTabClient::drawStoredView(ControllerPtr controller, int64_t epoch, bool beforeStart) {
  if (!hooks_.views || !account_) co_return;
  std::string tabId = controller->tabId();
  std::optional<json::object> view;
  try {
    if (beforeStart) {
      Future<std::optional<json::object>> reading =
          withTimeout(hooks_.views->readInTurn(*account_, tabId), kSavedViewWait);
      view = co_await life_.guard(reading);
    } else {
      Future<std::optional<json::object>> reading = hooks_.views->read(*account_, tabId);
      view = co_await life_.guard(reading);
    }
  } catch (const std::exception&) {
    // A slow or failed read counts as no view.
    co_return;
  }
  if (view && epoch == epoch_ && !controller->disposed()) controller->drawSaved(*view);
}

}  // namespace corvane
