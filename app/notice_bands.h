// The bands the root shell stacks above the signed-in workspace: the device
// notices of the account (a device conflict, devices that joined, devices
// that left). Each draws nothing while it has nothing to show.
//
//   make<DeviceConflictNoticeBand>({.app = &app})
#pragma once

#include <string>

#include "app/state/account_devices.h"
#include "app/state/app_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

class MachinesState;

// The machines state behind the state object's machines family, or null
// when the family is another (tests, viewer builds).
MachinesState* machinesStateOf(AppNotifier& app);

// "This computer is held by another key on your account: <D> · <fp>. …"
std::string deviceConflictText(const DeviceConflict& conflict);

struct NoticeBandArgs {
  AppNotifier* app = nullptr;
  ui::Key key{};
};

#define CORVANE_NOTICE_BAND(Name)                                            \
  class Name final : public ui::StatelessView {                              \
   public:                                                                   \
    using Args = NoticeBandArgs;                                             \
    explicit Name(Args a) : StatelessView(a.key), app_(*a.app) {}            \
    ui::ViewPtr build(ui::BuildContext& context) const override;             \
    /* Whether the band has something to show now. */                       \
    static bool hasWork(AppNotifier& app);                                   \
                                                                             \
   private:                                                                  \
    AppNotifier& app_;                                                       \
  };

// Two buttons: "Got it" dismisses the conflict, "Machines" opens the
// machines view on the conflicting key.
CORVANE_NOTICE_BAND(DeviceConflictNoticeBand)
CORVANE_NOTICE_BAND(DeviceDepartedNoticeBand)
CORVANE_NOTICE_BAND(NewDeviceNoticeBand)

#undef CORVANE_NOTICE_BAND

}  // namespace corvane
