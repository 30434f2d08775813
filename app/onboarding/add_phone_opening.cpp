#include <algorithm>

#include "app/api/api_client.h"
#include "app/onboarding/add_phone_dialog.h"
#include "app/shortcuts/terminal_prompt.h"
#include "app/state/account_devices.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

AddPhoneAttribution::AddPhoneAttribution(AppNotifier& app, std::function<void()> paired)
    : app_(app),
      paired_(std::move(paired)),
      userId_(app.currentUser() ? app.currentUser()->id : std::nullopt),
      generation_(app.authWork()),
      loading_(userId_.has_value()) {}

void AddPhoneAttribution::listed(std::optional<std::vector<std::string>> pubs) {
  if (pubs) known_ = std::set<std::string>(pubs->begin(), pubs->end());
  loading_ = false;
  std::vector<std::string> early = std::move(early_);
  early_.clear();
  for (const std::string& pub : early) attribute(pub);
}

void AddPhoneAttribution::attribute(const std::string& pub) {
  const std::optional<std::string> user = app_.currentUser() ? app_.currentUser()->id : std::nullopt;
  if (user != userId_ || app_.authWork() != generation_ || !app_.signedIn() || app_.signingIn()) return;
  if (loading_) {
    early_.push_back(pub);
    return;
  }
  if (!known_ || known_->count(pub)) return;
  known_->insert(pub);
  if (paired_) paired_();
}

Future<void> showAddPhoneDialog(BuildContext& context, AppNotifier& app, AddPhoneOpening opening, AppKeymap* keymap,
                                std::function<void()> connectMachine, std::function<void()> seePhones) {
  AppNotifier* state = &app;
  auto attribution = std::make_shared<AddPhoneAttribution>(
      app, [state, opening] { state->productMeasurement().addPhonePaired(opening); });
  ApiClient* api = &app.api();
  Future<std::any> shown = showTerminalPrompt(
      context,
      [state, api, attribution, connectMachine, seePhones](BuildContext&) -> ViewPtr {
        return make<AddPhoneDialog>(
            {.app = state,
             .signInCode = [api]() -> Future<std::optional<PhoneSignInCode>> { return ApiDevices(*api).phoneSignInCode(); },
             .phoneSignInUnavailable = [api] { return api->phoneSignInUnavailable(); },
             .connectMachine = connectMachine,
             .seePhones = seePhones,
             .deviceJoined = [attribution](const NewDeviceNotice& n) { attribution->attribute(n.pub); }});
      },
      keymap);
  if (attribution->loading()) {
    try {
      auto loading = app.machinesFamily().loadAccountDevices();
      std::optional<AccountDevices> devices = co_await loading;
      std::optional<std::vector<std::string>> pubs;
      if (devices) {
        pubs.emplace();
        for (const AccountDevice& d : devices->devices) pubs->push_back(d.pub);
      }
      attribution->listed(std::move(pubs));
    } catch (const std::exception&) {
      attribution->listed(std::nullopt);
    }
  }
  co_await shown;
}

}  // namespace corvane
