// The phone offer card: when it is offered (launch, after a browser sign-in,
// after an agent's work, on coming back after being away) or why it was
// skipped, the per-user flags that keep it from coming back, the phone
// pairing request, and the offer of desktop notifications on return.
#include <algorithm>

#include "app/core/process_facts.h"
#include "app/core/state_error.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

constexpr auto kAwayBeforeOffer = std::chrono::seconds(300);
constexpr auto kPhonePairTimeout = std::chrono::seconds(60);
constexpr int kAfterWorkReadLimit = 3;
// The away offer stops once the card was shown more often than this.
constexpr int64_t kPhoneOfferShowCap = 2;

int64_t showCountOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  int64_t n = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > 1'000'000) return n;
  }
  return n;
}

}  // namespace

std::optional<std::string> AppNotifier::phoneOfferGate(bool withViewerTest) const {
  if (withViewerTest && kViewerMode) return "viewer";
  if (phone_.stopped) return "stopped";
  if (phone_.showing) return "card_showing";
  if (!signedIn_) return "not_signed_in";
  if (phone_.accountHasPhone) return "has_phone";
  return std::nullopt;
}

void AppNotifier::skipPhoneOffer(const std::string& place, const std::string& reason) {
  if (phone_.skipEpoch != authWork_) {
    phone_.skips.clear();
    phone_.skipEpoch = authWork_;
  }
  if (phone_.skips.insert({place, reason}).second) productMeasurement_->phoneOfferSkipped(reason);
}

Future<std::optional<std::string>> AppNotifier::phoneOfferStopReason(bool cap) {
  LocalKeyValueStore* store = deps_.userState;
  if (!store) co_return std::string("no_storage");
  try {
    auto stopped = store->read(kPhoneOfferStoppedKey);
    if (co_await guard(std::move(stopped)) == std::optional<std::string>("1")) co_return std::string("stopped");
    if (cap) {
      auto shows = store->read(kPhoneOfferShowsKey);
      if (showCountOf(co_await guard(std::move(shows))) > kPhoneOfferShowCap) co_return std::string("cap_reached");
    }
  } catch (const std::exception&) {
    co_return std::string("no_storage");
  }
  co_return std::nullopt;
}

Future<bool> AppNotifier::phoneOfferFlag(const char* key, std::optional<bool>& cache) {
  if (cache) co_return *cache;
  LocalKeyValueStore* store = deps_.userState;
  if (!store) co_return true;
  try {
    auto reading = store->read(key);
    const bool set = co_await guard(std::move(reading)) == std::optional<std::string>("1");
    cache = set;
    co_return set;
  } catch (const std::exception&) {
    co_return true;
  }
}

void AppNotifier::writePhoneOfferKey(const std::string& key, const std::string& value) {
  if (LocalKeyValueStore* store = deps_.userState) store->write(key, value).ignore();
}

void AppNotifier::markPhoneOfferFlag(const char* key, std::optional<bool>& cache) {
  if (cache == std::optional<bool>(true)) return;
  cache = true;
  writePhoneOfferKey(key, "1");
}

void AppNotifier::stopPhoneOffers() {
  phone_.stopped = true;
  writePhoneOfferKey(kPhoneOfferStoppedKey, "1");
}

Future<void> AppNotifier::countPhoneOfferShown() {
  LocalKeyValueStore* store = deps_.userState;
  if (!store) co_return;
  try {
    auto reading = store->read(kPhoneOfferShowsKey);
    const int64_t shows = showCountOf(co_await guard(std::move(reading)));
    auto writing = store->write(kPhoneOfferShowsKey, std::to_string(shows + 1));
    co_await guard(std::move(writing));
  } catch (const std::exception&) {
  }
}

void AppNotifier::endPhoneOffer(ProductOutcome outcome) {
  ProductMeasurement::Finisher finish = std::move(phone_.finish);
  phone_.finish = nullptr;
  if (finish) finish(outcome);
}

void AppNotifier::showPhoneOffer(ProductFlow flow, std::optional<PhoneOfferAway> away) {
  phone_.flow = flow;
  phone_.away = std::move(away);
  phone_.showing = true;
  notify();
}

void AppNotifier::forgetPhoneOffers() {
  endPhoneOffer(ProductOutcome::unknown);
  phone_.showing = false;
  phone_.away.reset();
  phone_.missedWhileAway.reset();
  phone_.afterWorkTried = false;
  phone_.afterWorkReadFailures = 0;
  phone_.accountHasPhone = false;
}

Future<std::optional<AccountDevices>> AppNotifier::readAccountDevices() {
  try {
    auto loading = machines_->loadAccountDevices();
    co_return co_await guard(std::move(loading));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

Future<void> AppNotifier::offerPhoneAtLaunch(int64_t epoch) {
  const std::string place = "launch";
  if (kViewerMode) co_return skipPhoneOffer(place, "viewer");
  if (!current(epoch)) co_return skipPhoneOffer(place, "account_changed");
  if (phone_.showing) co_return skipPhoneOffer(place, "card_showing");
  if (!signedIn_) {
    auto done = phoneOfferDone();
    if (co_await guard(std::move(done))) co_return skipPhoneOffer(place, "already_shown");
    if (current(epoch) && !signedIn_) co_return showPhoneOffer(ProductFlow::phoneOffer);
    co_return skipPhoneOffer(place, "account_changed");
  }
  auto stopping = phoneOfferStopReason(false);
  if (auto reason = co_await guard(std::move(stopping))) co_return skipPhoneOffer(place, *reason);
  if (!currentUser_ || !currentUser_->id || currentUser_->id->empty()) {
    auto reading = loadProfile();
    try {
      co_await guard(std::move(reading));
    } catch (const std::exception&) {
    }
  }
  if (auto reason = phoneOfferGate(false)) co_return skipPhoneOffer(place, *reason);
  const std::string accountId = currentUser_ && currentUser_->id ? *currentUser_->id : "";
  if (accountId.empty()) co_return skipPhoneOffer(place, "not_signed_in");
  try {
    if (!deps_.userState) throw StateError("no storage");
    auto returning = deps_.userState->read(kPhoneOfferReturningPrefix + accountId);
    if (co_await guard(std::move(returning)) == std::optional<std::string>("1")) {
      co_return skipPhoneOffer(place, "already_shown");
    }
    if (phone_.accountHasPhone) co_return skipPhoneOffer(place, "has_phone");
    auto loading = readAccountDevices();
    std::optional<AccountDevices> devices = co_await guard(std::move(loading));
    if (!devices) co_return skipPhoneOffer(place, "no_device_list");
    if (!current(epoch) || !currentUser_ || currentUser_->id != std::optional<std::string>(accountId)) {
      co_return skipPhoneOffer(place, "account_changed");
    }
    if (auto reason = phoneOfferGate(false)) co_return skipPhoneOffer(place, *reason);
    if (includesPhone(*devices)) {
      phone_.accountHasPhone = true;
      co_return skipPhoneOffer(place, "has_phone");
    }
  } catch (const std::exception&) {
    co_return skipPhoneOffer(place, "no_device_list");
  }
  phone_.returningUser = accountId;
  showPhoneOffer(ProductFlow::phoneOfferReturning);
}

Future<void> AppNotifier::offerPhoneAfterSignIn(int64_t epoch) {
  const std::string place = "sign_in";
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  auto stopping = phoneOfferStopReason(false);
  if (auto reason = co_await guard(std::move(stopping))) co_return skipPhoneOffer(place, *reason);
  auto done = phoneOfferDone();
  if (co_await guard(std::move(done))) co_return skipPhoneOffer(place, "already_shown");
  auto loading = readAccountDevices();
  std::optional<AccountDevices> devices = co_await guard(std::move(loading));
  const bool hasPhone = devices && includesPhone(*devices);
  if (!current(epoch)) co_return skipPhoneOffer(place, "account_changed");
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  if (hasPhone) {
    markPhoneOfferFlag(kPhoneOfferDoneKey, phone_.doneCache);
    co_return skipPhoneOffer(place, "has_phone");
  }
  showPhoneOffer(ProductFlow::phoneOffer);
}

Future<void> AppNotifier::offerPhoneAfterWork() {
  const std::string place = "after_work";
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  if (status_ != AppStatus::authenticated) co_return skipPhoneOffer(place, "not_signed_in");
  if (phone_.afterWorkTried) {
    co_return skipPhoneOffer(place,
                             phone_.afterWorkReadFailures < kAfterWorkReadLimit ? "already_shown" : "read_limit");
  }
  phone_.afterWorkTried = true;
  const int64_t epoch = authWork_;
  auto stopping = phoneOfferStopReason(false);
  if (auto reason = co_await guard(std::move(stopping))) co_return skipPhoneOffer(place, *reason);
  auto seen = phoneOfferSeen();
  if (co_await guard(std::move(seen))) co_return skipPhoneOffer(place, "already_shown");
  auto loading = readAccountDevices();
  std::optional<AccountDevices> devices = co_await guard(std::move(loading));
  // A failure of an earlier account's read counts nothing for this one.
  if (!current(epoch)) co_return skipPhoneOffer(place, "account_changed");
  if (!devices) {
    // The next finished work tries again until the third failed read.
    phone_.afterWorkTried = phone_.afterWorkReadFailures >= kAfterWorkReadLimit - 1;
    ++phone_.afterWorkReadFailures;
    co_return skipPhoneOffer(place, "no_device_list");
  }
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  if (includesPhone(*devices)) {
    phone_.accountHasPhone = true;
    markPhoneOfferFlag(kPhoneOfferSeenKey, phone_.seenCache);
    co_return skipPhoneOffer(place, "has_phone");
  }
  showPhoneOffer(ProductFlow::phoneOfferAfterWork);
}

Future<void> AppNotifier::offerPhoneAway(MissedWhileAway details) {
  const std::string place = "away";
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  if (status_ != AppStatus::authenticated) co_return skipPhoneOffer(place, "not_signed_in");
  const int64_t epoch = authWork_;
  auto stopping = phoneOfferStopReason(true);
  if (auto reason = co_await guard(std::move(stopping))) co_return skipPhoneOffer(place, *reason);
  auto loading = readAccountDevices();
  std::optional<AccountDevices> devices = co_await guard(std::move(loading));
  if (!devices) co_return skipPhoneOffer(place, "no_device_list");
  if (!current(epoch)) co_return skipPhoneOffer(place, "account_changed");
  if (auto reason = phoneOfferGate()) co_return skipPhoneOffer(place, *reason);
  if (includesPhone(*devices)) {
    phone_.accountHasPhone = true;
    co_return skipPhoneOffer(place, "has_phone");
  }
  const auto since = std::chrono::duration_cast<std::chrono::minutes>(now() - details.at).count();
  PhoneOfferAway away{details.agentName, std::max<int64_t>(1, since), details.waited};
  showPhoneOffer(details.waited ? ProductFlow::phoneOfferAwayWaited : ProductFlow::phoneOfferAwayFinished,
                 std::move(away));
}

void AppNotifier::phoneOfferShown() {
  if (!phone_.showing || phone_.finish) return;
  if (phone_.flow == ProductFlow::phoneOfferReturning) {
    const std::string userId = currentUser_ && currentUser_->id ? *currentUser_->id : "";
    if (phone_.returningUser.empty() || phone_.returningUser != userId) return;
    markPhoneOfferFlag(kPhoneOfferDoneKey, phone_.doneCache);
    writePhoneOfferKey(kPhoneOfferReturningPrefix + userId, "1");
  }
  markPhoneOfferFlag(kPhoneOfferSeenKey, phone_.seenCache);
  countPhoneOfferShown().ignore();
  phone_.finish = productMeasurement_->begin(phone_.flow);
  // A flow that measures nothing still counts this showing as started.
  if (!phone_.finish) phone_.finish = [](ProductOutcome) {};
}

void AppNotifier::dismissPhoneOffer() {
  endPhoneOffer(ProductOutcome::cancelled);
  stopPhoneOffers();
  dropPhoneOffer();
}

void AppNotifier::dropPhoneOffer() {
  endPhoneOffer(ProductOutcome::unknown);
  const bool wasShowing = phone_.showing;
  phone_.showing = false;
  phone_.away.reset();
  markPhoneOfferFlag(kPhoneOfferDoneKey, phone_.doneCache);
  markPhoneOfferFlag(kPhoneOfferSeenKey, phone_.seenCache);
  if (wasShowing) notify();
}

void AppNotifier::addPhoneOpened(AddPhoneOpening opening) {
  productMeasurement_->addPhoneOpened(opening);
  if (opening == AddPhoneOpening::offer) endPhoneOffer(ProductOutcome::ok);
  stopPhoneOffers();
  dropPhoneOffer();
}

Future<json::object> AppNotifier::pairPhone(std::string machineId, std::string code) {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  MachineStateRef state = machines ? machines->stateOf(machineId) : nullptr;
  // Only this account's own, connected machine pairs a phone.
  if (!state || !state->usable() || !state->selectedConnectionReady()) {
    co_return json::object{{"error", "BACKEND_DOWN"}};
  }
  std::shared_ptr<MachineConn> conn = state->conn;
  auto asking = conn->request("phone_pair", json::object{{"code", code}}, kPhonePairTimeout);
  co_return co_await guard(std::move(asking));
}

int64_t AppNotifier::listenDeviceJoins(DeviceJoinListener listener) {
  deviceJoinListeners_[++nextDeviceJoinListener_] = std::move(listener);
  return nextDeviceJoinListener_;
}

void AppNotifier::followDeviceJoins() {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) return;
  MachinesHooks hooks;
  hooks.deviceJoined = guard([this](const NewDeviceNotice& notice) {
    auto listeners = deviceJoinListeners_;
    for (auto& [id, listener] : listeners) {
      if (deviceJoinListeners_.count(id)) listener(notice);
    }
  });
  machines->attachWorkspace(hooks);
}

void AppNotifier::acceptNotificationOffer() {
  if (deps_.notifications) deps_.notifications->setEnabled(true).ignore();
}

void AppNotifier::noteRaisedAlert(const AgentAlert& alert, bool terminalEngine, bool sharedMachine) {
  if (alert.kind != AlertKind::done && alert.kind != AlertKind::needsYou) return;
  const bool notificationsOn = deps_.notificationsOn && deps_.notificationsOn->value();
  const bool offered = deps_.notificationOffered && deps_.notificationOffered->value();
  if (deps_.notifications && deps_.notifications->supported() && !notificationsOn && !offered) {
    phone_.notificationOfferPending = true;
  }
  if (foreground_.value() || terminalEngine || sharedMachine) return;
  if (phone_.missedWhileAway && phone_.missedWhileAway->waited) return;
  phone_.missedWhileAway = MissedWhileAway{alert.name, now(), alert.kind == AlertKind::needsYou};
}

void AppNotifier::phoneOffersLeftForeground() { phone_.missedWhileAway.reset(); }

void AppNotifier::phoneOffersReturned(std::optional<MonoTime> awaySince) {
  std::optional<MissedWhileAway> missed = std::move(phone_.missedWhileAway);
  phone_.missedWhileAway.reset();
  if (awaySince && missed && clock().now() - *awaySince >= kAwayBeforeOffer) offerPhoneAway(std::move(*missed)).ignore();
  if (phone_.notificationOfferPending) {
    phone_.notificationOfferPending = false;
    if (deps_.notificationOffered) deps_.notificationOffered->set(true).ignore();
    if (screenHooks_.notificationOffer) screenHooks_.notificationOffer();
  }
}

}  // namespace corvane
