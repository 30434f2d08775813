#include "app/state/account_phones.h"

#include "app/core/text_units.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/state/phone_offers.h"

namespace corvane {

AccountPhones::AccountPhones(AppNotifier& app) : app_(app) {
  appListener_ = listen(app_, [this] { changed(); });
  changed();
}

AccountPhones::~AccountPhones() { dispose(); }

std::optional<AccountPhones::Key> AccountPhones::keyNow() const {
  if (!app_.signedIn() || app_.signingIn()) return std::nullopt;
  auto* machines = dynamic_cast<MachinesState*>(&app_.machinesFamily());
  if (!app_.machinesFamily().hasPool()) return std::nullopt;
  if (!app_.currentUser()) return std::nullopt;
  std::string email(trimWhiteSpace(app_.currentUser()->email));
  if (email.find('@') == std::string::npos) return std::nullopt;
  return Key{std::move(email), machines ? machines->deviceListVersion() : 0};
}

void AccountPhones::changed() {
  std::optional<Key> key = keyNow();
  if (key == lastKey_) return;
  const std::string lastEmail = lastKey_ ? lastKey_->first : "";
  const std::string email = key ? key->first : "";
  if (email != lastEmail) hasPhone_.reset();
  lastKey_ = key;
  if (key) read().ignore();
}

Future<void> AccountPhones::read() {
  if (reading_) co_return;
  reading_ = true;
  while (lastKey_) {
    const Key key = *lastKey_;
    std::optional<bool> result;
    try {
      auto loading = app_.machinesFamily().loadAccountDevices();
      std::optional<AccountDevices> devices = co_await guard(std::move(loading));
      if (devices) result = includesPhone(*devices);
    } catch (const std::exception&) {
      result.reset();
    }
    if (lastKey_ == key) {
      if (result) setHasPhone(*result);
      break;
    }
  }
  reading_ = false;
}

void AccountPhones::setHasPhone(bool value) {
  if (hasPhone_ == value) return;
  hasPhone_ = value;
  notifyListeners();
}

}  // namespace corvane
