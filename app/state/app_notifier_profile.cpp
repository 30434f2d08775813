// The signed-in profile: read once per sign-in from the service, kept for
// the next start while the tool reports the same machine id, and renamed.
#include "app/logging/app_log.h"
#include "app/state/app_notifier.h"

namespace corvane {

ProfileCache& AppNotifier::profileCache() {
  if (!profileCache_) profileCache_ = std::make_unique<ProfileCache>(paneLayout_.document());
  return *profileCache_;
}

Future<void> AppNotifier::loadProfile() {
  if (profileLoad_) return *profileLoad_;
  Future<void> reading = readProfile(authWork_);
  profileLoad_ = reading;
  reading.onComplete(guard([this, state = reading.state()] {
    if (profileLoad_ && profileLoad_->state() == state) profileLoad_.reset();
  }));
  return reading;
}

Future<void> AppNotifier::readProfile(int64_t epoch) {
  try {
    auto asking = apiMachines_->me();
    std::optional<boost::json::object> data = co_await guard(std::move(asking));
    if (!current(epoch) || status_ != AppStatus::authenticated) co_return;
    if (data) {
      CurrentUserProfile profile = CurrentUserProfile::fromMe(boost::json::value(*data));
      setCurrentUser(profile);
      profileRead_ = true;
      keepProfile(profile, epoch).ignore();
      notify();
    }
  } catch (const std::exception& e) {
    if (current(epoch)) appLog().debug("state", std::string("bootstrap: profile unavailable: ") + e.what());
  }
}

Future<void> AppNotifier::keepProfile(CurrentUserProfile profile, int64_t epoch) {
  if (!signedInMachineId_) co_return;
  if (keptProfileId_ && keptProfileId_ != profile.id) {
    // The kept profile belongs to another account.
    signedInMachineId_.reset();
    keptProfileId_.reset();
    auto clearing = profileCache().clear();
    co_await guard(std::move(clearing));
    co_return;
  }
  if (!keptProfileId_) {
    CliAuthStatus status;
    try {
      auto checking = signIn_->checkStatus();
      status = co_await guard(std::move(checking));
    } catch (const std::exception&) {
      co_return;
    }
    if (!current(epoch) || !status.loggedIn || !signedInMachineId_ || status.machineId != signedInMachineId_) co_return;
    keptProfileId_ = profile.id;
  }
  if (!signedInMachineId_) co_return;
  auto writing = profileCache().write(*signedInMachineId_, profile);
  co_await guard(std::move(writing));
}

Future<void> AppNotifier::useKeptProfile(CliAuthStatus status, int64_t epoch) {
  signedInMachineId_ = status.loggedIn ? status.machineId : std::nullopt;
  keptProfileId_.reset();
  profileRead_ = false;
  std::optional<CurrentUserProfile> profile;
  if (signedInMachineId_) {
    auto reading = profileCache().read(*signedInMachineId_);
    profile = co_await guard(std::move(reading));
  }
  if (!current(epoch)) co_return;
  if (!profile) {
    auto clearing = profileCache().clear();
    co_await guard(std::move(clearing));
    co_return;
  }
  keptProfileId_ = profile->id;
  setCurrentUser(profile);
  notify();
}

Future<std::string> AppNotifier::setAccountName(std::string name) {
  const int64_t epoch = authWork_;
  try {
    auto updating = apiMachines_->updateMe(std::move(name));
    std::optional<boost::json::object> data = co_await guard(std::move(updating));
    if (data && current(epoch)) {
      CurrentUserProfile profile = CurrentUserProfile::fromMe(boost::json::value(*data));
      if (currentUser_ && currentUser_->id && profile.id != currentUser_->id) co_return "";
      setCurrentUser(profile);
      keepProfile(profile, epoch).ignore();
      notify();
    }
    co_return "";
  } catch (const ApiException& e) {
    if (e.statusCode() == 404) co_return "Update Corvane to change your name.";
    co_return e.message();
  } catch (...) {
    co_return "Your name was not saved. Try again.";
  }
}

}  // namespace corvane
