#include "app/state/machine_devices.h"

#include "app/platform/ascii_text.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr char kOtherAccountNotice[] =
    "The device list now belongs to a different account than the one you signed in with. Sign in again to switch "
    "accounts.";

}  // namespace

MachineDevices::MachineDevices(MachinesState& machines, RelativeTime relative)
    : machines_(machines), relative_(std::move(relative)) {}

WallTime MachineDevices::now() const { return Loop::current().clock().wallNow(); }

void MachineDevices::changed() {
  if (!disposed_) notifyListeners();
}

void MachineDevices::say(std::optional<std::string> text, bool notice) {
  message_ = std::move(text);
  messageIsNotice_ = notice;
}

void MachineDevices::start() {
  if (started_ || disposed_) return;
  started_ = true;
  for (const NewDeviceNotice& n : machines_.newDevices()) newPubs_.insert(n.pub);
  if (AppNotifier* app = machines_.appNotifier()) {
    appListener_ = listen(*app, [this] {
      if (machines_.deviceListVersion() != loadedVersion_) load().ignore();
    });
  }
  load().ignore();
}

void MachineDevices::dispose() {
  disposed_ = true;
  appListener_ = ListenerSubscription();
  Controller::dispose();
}

Future<void> MachineDevices::load() {
  if (disposed_) co_return;
  if (loading_) {
    reloadWanted_ = true;
    co_return;
  }
  loading_ = true;
  loadedVersion_ = machines_.deviceListVersion();
  std::optional<AccountDevices> result;
  std::vector<std::string> kept;
  if (machines_.pool() || machines_.deviceLog()) {
    try {
      auto loading = machines_.loadDevices([&kept](const std::vector<std::string>& pubs) { kept = pubs; });
      result = co_await guard(std::move(loading));
    } catch (...) {
      result.reset();
    }
  }
  loading_ = false;
  if (disposed_) co_return;
  devices_ = result;
  loaded_ = true;
  ++loads_;
  if (result) newPubs_.insert(result->pending.begin(), result->pending.end());
  for (const NewDeviceNotice& n : machines_.newDevices()) newPubs_.insert(n.pub);
  changed();
  if (!seenMarked_ && result) {
    // Opening the list marks its new devices seen; they still show as new here.
    seenMarked_ = true;
    machines_.seenNewDevices(result->departedPubs, result->pending, kept);
  }
  if (reloadWanted_) {
    reloadWanted_ = false;
    auto again = load();
    co_await guard(std::move(again));
  }
}

std::optional<AccountDevice> MachineDevices::self() const {
  return devices_ ? devices_->self() : std::nullopt;
}

std::vector<AccountDevice> MachineDevices::rows(const std::set<std::string>& shownMachineIds) const {
  std::vector<AccountDevice> out;
  if (!devices_) return out;
  const auto shown = [&](const AccountDevice& d) { return d.isMachine() && shownMachineIds.count(d.machineId) > 0; };
  if (auto me = devices_->self(); me && !shown(*me)) out.push_back(*me);
  for (const AccountDevice& d : devices_->listed(newPubs_)) {
    if (!shown(d)) out.push_back(d);
  }
  return out;
}

std::string MachineDevices::detail(const AccountDevice& device, WallTime at) const {
  const bool keyCode = devices_ && devices_->sharedNames().count(std::string(trimAscii(device.label))) > 0;
  std::string line = deviceDetailLine(device, at, keyCode, relative_);
  if (device.isSelf) line += " · This device";
  if (device.suspended) {
    line += " · Suspended";
  } else if (isNew(device)) {
    line += " · New";
  }
  return line;
}

std::optional<AccountDevice> MachineDevices::forMachine(const std::string& machineId) const {
  if (!devices_ || machineId.empty()) return std::nullopt;
  for (const AccountDevice& d : devices_->devices) {
    if (d.isMachine() && d.machineId == machineId) return d;
  }
  return std::nullopt;
}

std::optional<AccountDevice> MachineDevices::byPub(const std::string& pub) const {
  if (!devices_) return std::nullopt;
  for (const AccountDevice& d : devices_->devices) {
    if (d.pub == pub) return d;
  }
  return std::nullopt;
}

std::vector<AccountDevice> MachineDevices::unused() const {
  return devices_ ? devices_->unused(now()) : std::vector<AccountDevice>{};
}

bool MachineDevices::baselineShowing() const {
  if (!devices_ || devices_->baselineSeen || baselineDismissed_ || machines_.deviceBaselineSeen()) return false;
  return !devices_->baseline().empty();
}

void MachineDevices::mine(const AccountDevice& device) {
  machines_.dismissNewDevice(device.pub, device.suspended);
  newPubs_.erase(device.pub);
  changed();
}

Future<std::optional<std::string>> MachineDevices::removeOne(std::string pub) {
  std::optional<std::string> code;
  try {
    auto removing = machines_.removeDevice(pub);
    code = co_await guard(std::move(removing));
  } catch (...) {
    code = "UNREACHABLE";
  }
  co_return code;
}

Future<std::optional<std::string>> MachineDevices::remove(AccountDevice device) {
  std::string name = std::string(trimAscii(device.label));
  if (name.empty()) name = "this device";
  removing_.insert(device.pub);
  say(std::nullopt);
  changed();
  auto removing = removeOne(device.pub);
  std::optional<std::string> code = co_await guard(std::move(removing));
  removing_.erase(device.pub);
  if (code) say("Couldn’t remove " + name + " (" + *code + "). Try again.");
  changed();
  co_return code ? message_ : std::nullopt;
}

Future<std::optional<std::string>> MachineDevices::removeComputer(std::optional<AccountDevice> device,
                                                                  std::string machineId, std::string name) {
  if (device) {
    removing_.insert(device->pub);
    changed();
    auto removing = removeOne(device->pub);
    std::optional<std::string> code = co_await guard(std::move(removing));
    removing_.erase(device->pub);
    changed();
    if (code) co_return "Couldn’t sign " + name + " out (" + *code + "). Try again.";
  }
  auto deleting = machines_.deleteMachine(machineId);
  std::optional<std::string> failure = co_await guard(std::move(deleting));
  if (!failure) co_return std::nullopt;
  if (device) co_return name + " is signed out, but its machine record could not be deleted (" + *failure + "). Try again.";
  co_return failure;
}

Future<void> MachineDevices::removeUnused(ConfirmDeviceAction confirm) {
  const std::vector<AccountDevice> apps = unused();
  if (apps.empty() || removingUnused_) co_return;
  const std::string title =
      "Remove " + std::to_string(apps.size()) + " unused app" + (apps.size() == 1 ? "" : "s") + "?";
  std::string body;
  const WallTime at = now();
  for (const AccountDevice& d : apps) {
    if (!body.empty()) body += "\n";
    body += (d.label.empty() ? std::string("Unnamed app") : d.label) + " — last active " + relative_(*d.lastSeen, at);
  }
  auto asking = confirm(title, body, "Remove");
  const bool go = co_await guard(std::move(asking));
  if (!go || disposed_) co_return;
  removingUnused_ = true;
  say(std::nullopt);
  changed();
  std::vector<std::string> failed;
  for (const AccountDevice& d : apps) {
    auto removing = removeOne(d.pub);
    std::optional<std::string> code = co_await guard(std::move(removing));
    if (code) failed.push_back(d.label.empty() ? "an app" : d.label);
  }
  removingUnused_ = false;
  if (!failed.empty()) {
    std::string names;
    for (const std::string& n : failed) names += (names.empty() ? "" : ", ") + n;
    say("Couldn’t remove " + names + ". Try again.");
  } else {
    say(std::nullopt);
  }
  changed();
}

Future<void> MachineDevices::gotIt() {
  baselineDismissed_ = true;
  changed();
  auto seeing = machines_.seeDeviceBaseline();
  co_await guard(std::move(seeing));
}

Future<void> MachineDevices::trustAgain(ConfirmDeviceAction confirm) {
  while (true) {
    auto previewing = machines_.rebaselineDevices(false);
    std::optional<DevicesRebaseline> preview = co_await guard(std::move(previewing));
    if (disposed_) co_return;
    if (!preview) {
      say("Couldn’t read a valid device list. Try again later.");
      changed();
      co_return;
    }
    if (preview->otherAccount) {
      say(kOtherAccountNotice, true);
      changed();
      co_return;
    }
    std::string lines;
    for (const std::string& label : preview->added) lines += (lines.empty() ? "" : "\n") + ("+ " + label);
    for (const std::string& label : preview->removed) lines += (lines.empty() ? "" : "\n") + ("− " + label);
    const std::string body = lines.empty() ? "It changes no device. Continue only if you expected this."
                                           : "Only if every device added below is yours:\n\n" + lines;
    auto asking = confirm("Trust this device list again?", body, "Trust again");
    const bool go = co_await guard(std::move(asking));
    if (!go || disposed_) co_return;
    auto trusting = machines_.rebaselineDevices(true, preview->head);
    std::optional<DevicesRebaseline> outcome = co_await guard(std::move(trusting));
    if (disposed_) co_return;
    if (!outcome) {
      say("Couldn’t trust the device list again. Try again later.");
      changed();
      co_return;
    }
    if (outcome->otherAccount) {
      say(kOtherAccountNotice, true);
      changed();
      co_return;
    }
    if (outcome->logChanged) {
      say("The device list changed while you were reviewing it. Review it again.", true);
      changed();
      continue;  // a fresh preview
    }
    say(std::nullopt);
    changed();
    co_return;
  }
}

}  // namespace corvane
