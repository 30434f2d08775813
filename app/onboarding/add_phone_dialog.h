// The add-phone dialog: a sign-in view while signed out, else the pair
// link as a QR code (with the store page one link away), and a done view
// once a phone is in. Behind the code it asks this computer's daemon, over
// and over, whether a phone presented it, and keeps a one-time sign-in code
// for the phone fresh in the link.
//
//   app.addPhoneOpened(AddPhoneOpening::offer);
//   co_await showAddPhoneDialog(ctx, app, AddPhoneOpening::offer, keymap, openMachines, openPhones);
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/api/api_devices.h"
#include "app/measurement/product_flow.h"
#include "app/onboarding/phone_pairing.h"
#include "app/settings/config_store.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

class AppKeymap;
class AppNotifier;
struct NewDeviceNotice;

inline constexpr Duration kPairWaitAfterAnswer = std::chrono::milliseconds(1500);
inline constexpr Duration kPairWaitRateLimited = std::chrono::seconds(60);
inline constexpr Duration kPairWaitAfterError = std::chrono::seconds(5);

// When the next handoff code is fetched: 30 s before the code expires, at
// most 60 s on; 60 s without a code.
Duration handoffRenewDelay(const std::optional<PhoneSignInCode>& code);

class AddPhoneDialog final : public ui::StatefulView {
 public:
  struct Args {
    AppNotifier* app = nullptr;
    std::function<Future<std::optional<PhoneSignInCode>>()> signInCode{};
    std::function<bool()> phoneSignInUnavailable{};
    std::function<void()> connectMachine{}, seePhones{};
    std::function<void(const NewDeviceNotice&)> deviceJoined{};
    // None: this computer's daemon through the application's API client.
    PhonePairRequest pair{};
    RandomByte random{};
    std::string webHost = kServiceWebHost;
    ui::Key key{};
  };
  static constexpr double kWidth = 400;
  static constexpr double kMaxCodeSide = 200;
  explicit AddPhoneDialog(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Counts, for one opening, each phone that joins while the dialog shows and
// was not on the account's list at opening.
class AddPhoneAttribution {
 public:
  // `paired` counts one phone for the opening.
  AddPhoneAttribution(AppNotifier& app, std::function<void()> paired);
  bool loading() const { return loading_; }
  // The list read after the prompt is up; none: no known keys.
  void listed(std::optional<std::vector<std::string>> pubs);
  void attribute(const std::string& pub);

 private:
  AppNotifier& app_;
  std::function<void()> paired_;
  std::optional<std::string> userId_;
  int64_t generation_;
  bool loading_;
  std::optional<std::set<std::string>> known_;
  std::vector<std::string> early_;
};

// Completes once the dialog has closed.
Future<void> showAddPhoneDialog(ui::BuildContext& context, AppNotifier& app, AddPhoneOpening opening,
                                AppKeymap* keymap, std::function<void()> connectMachine,
                                std::function<void()> seePhones);

}  // namespace corvane
