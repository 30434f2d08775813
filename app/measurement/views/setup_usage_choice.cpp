#include "app/measurement/views/setup_usage_choice.h"

#include "app/shared/app_switch.h"
#include "app/shared/setting_row.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"

namespace corvane {
using namespace ui;

namespace {

class SetupUsageChoiceState final : public ViewState<SetupUsageChoice> {
 public:
  void initState() override { listenTo(view().args().measurement); }
  void didUpdate(const SetupUsageChoice& old) override {
    if (old.args().measurement != view().args().measurement) listenTo(view().args().measurement);
  }

  ViewPtr build(BuildContext&) override {
    ProductMeasurement& m = *view().args().measurement;
    std::function<void(bool)> onChanged;
    if (m.setupChoiceSaved() && !saving_) onChanged = [this](bool value) { set(value).ignore(); };
    return make<SettingRow>(
        {.title = kSetupUsageTitle,
         .description = "Help improve Corvane by sharing usage counts and duration statistics. Your prompts, code, "
                        "files, and conversations are never included.",
         .control = make<AppSwitch>({.value = m.signedOutSharing(),
                                     .onChanged = onChanged,
                                     .key = Key("product-usage-sharing")}),
         .semanticLabel = kSetupUsageTitle});
  }

 private:
  void listenTo(ProductMeasurement* m) {
    subscription_ = lifetime().listen(*m, [this] { setState(); });
  }

  Future<void> set(bool value) {
    if (!mounted()) co_return;
    SnackBarMessengerState* messenger = SnackBarMessenger::maybeOf(context());
    if (messenger) messenger->hideCurrentSnackBar();
    setState([this] { saving_ = true; });
    std::exception_ptr failure;
    try {
      auto saving = view().args().measurement->setSignedOutSharing(value);
      co_await lifetime().guard(std::move(saving));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      messenger = SnackBarMessenger::maybeOf(context());
      if (!messenger) {
        setState([this] { saving_ = false; });
        std::rethrow_exception(failure);
      }
      messenger->showSnackBar(
          {.content = text(kSetupUsageSaveFailed),
           .action = SnackBarAction{"Retry saving",
                                    lifetime().guard([this] {
                                      set(view().args().measurement->signedOutSharing()).ignore();
                                    })},
           .duration = std::chrono::seconds(4)});
    }
    setState([this] { saving_ = false; });
  }

  ListenerSubscription subscription_;
  bool saving_ = false;
};

}  // namespace

std::unique_ptr<State> SetupUsageChoice::createState() const { return std::make_unique<SetupUsageChoiceState>(); }

}  // namespace corvane
