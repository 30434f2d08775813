// The view model of the account's device list beside the machine list: it
// loads the list through the machines state, marks what is new, formats
// each device's detail line and runs the user's actions on devices (this
// one is mine, remove, sign a computer out, remove unused apps, acknowledge
// the devices from before, trust a changed list again). Every failure ends
// as one sentence in `message()`; nothing is thrown to the view.
//
//   MachineDevices devices(machines, relativeAgo);
//   devices.start();
//   for (const AccountDevice& d : devices.rows(shownMachineIds)) show(d, devices.detail(d, now));
//   co_await devices.trustAgain(confirm);     // preview, confirmation, then the change
//
// UI loop only; nothing notifies or resumes after dispose().
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/account_devices.h"
#include "ui/foundation/controller.h"

namespace corvane {

class MachinesState;

// Shows a confirmation (title, body, action label); true to go on.
using ConfirmDeviceAction = std::function<Future<bool>(std::string title, std::string body, std::string action)>;
// "3 days ago" for a past time and now.
using RelativeTime = std::function<std::string(WallTime at, WallTime now)>;

class MachineDevices final : public Controller {
 public:
  MachineDevices(MachinesState& machines, RelativeTime relative);

  void start();
  Future<void> load();
  void dispose() override;

  const std::optional<AccountDevices>& devices() const { return devices_; }
  bool loaded() const { return loaded_; }
  int64_t loads() const { return loads_; }
  const std::set<std::string>& newPubs() const { return newPubs_; }
  const std::set<std::string>& removing() const { return removing_; }
  bool removingUnused() const { return removingUnused_; }
  const std::optional<std::string>& message() const { return message_; }
  bool messageIsNotice() const { return messageIsNotice_; }

  std::optional<AccountDevice> self() const;
  std::vector<AccountDevice> rows(const std::set<std::string>& shownMachineIds) const;
  std::string detail(const AccountDevice& device, WallTime now) const;
  bool isNew(const AccountDevice& device) const { return newPubs_.count(device.pub) || device.pending; }
  std::optional<AccountDevice> forMachine(const std::string& machineId) const;
  std::optional<AccountDevice> byPub(const std::string& pub) const;
  std::vector<AccountDevice> unused() const;
  bool baselineShowing() const;

  void mine(const AccountDevice& device);
  // None on success, else the sentence set in message().
  Future<std::optional<std::string>> remove(AccountDevice device);
  // Signs a computer out (when it has a device) and deletes its machine record.
  Future<std::optional<std::string>> removeComputer(std::optional<AccountDevice> device, std::string machineId,
                                                    std::string name);
  Future<void> removeUnused(ConfirmDeviceAction confirm);
  Future<void> gotIt();
  Future<void> trustAgain(ConfirmDeviceAction confirm);

 private:
  void changed();
  void say(std::optional<std::string> text, bool notice = false);
  Future<std::optional<std::string>> removeOne(std::string pub);
  WallTime now() const;

  MachinesState& machines_;
  RelativeTime relative_;
  std::optional<AccountDevices> devices_;
  bool loaded_ = false;
  int64_t loads_ = 0;
  int64_t loadedVersion_ = -1;
  bool started_ = false;
  bool disposed_ = false;
  bool loading_ = false;
  bool reloadWanted_ = false;
  bool seenMarked_ = false;
  std::set<std::string> newPubs_;
  std::set<std::string> removing_;
  bool removingUnused_ = false;
  std::optional<std::string> message_;
  bool messageIsNotice_ = false;
  bool baselineDismissed_ = false;
  ListenerSubscription appListener_;
};

}  // namespace corvane
