// Whether the signed-in account has a phone, for the main screen's menus:
// unknown until the account's devices were read, read again when the
// account or its device list changes.
//
//   AccountPhones phones(app);
//   phones.addListener([&] { rebuildMenus(phones.hasPhone()); });
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/foundation/controller.h"

namespace corvane {

class AppNotifier;

class AccountPhones final : public Controller {
 public:
  explicit AccountPhones(AppNotifier& app);
  ~AccountPhones() override;

  // None: unknown.
  std::optional<bool> hasPhone() const { return hasPhone_; }

 private:
  using Key = std::pair<std::string, int64_t>;  // trimmed e-mail, devices' change counter
  std::optional<Key> keyNow() const;
  void changed();
  Future<void> read();
  void setHasPhone(bool value);

  AppNotifier& app_;
  std::optional<bool> hasPhone_;
  std::optional<Key> lastKey_;
  bool reading_ = false;
  ListenerSubscription appListener_;
};

}  // namespace corvane
