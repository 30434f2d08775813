#include "app/notice_bands.h"

#include "app/core/text_units.h"
#include "app/placeholder_screens.h"
#include "app/shared/app_button.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_theme.h"
#include "app/state/machines_state.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

// One band: a tinted strip with the text and its buttons on the right.
ViewPtr band(Color tint, std::string text, std::vector<ViewPtr> buttons, Key key) {
  std::vector<ViewPtr> row{make<Expanded>({.child = make<Text>({.data = std::move(text),
                                                                .style = AppType::body({.color = AppPalette::textPrimary()})})})};
  for (auto& b : buttons) row.push_back(std::move(b));
  return coloredBox(tint,
                    make<Padding>({.padding = EdgeInsets::symmetric(14, 8),
                                   .child = make<Row>({.crossAxisAlignment = CrossAxisAlignment::center,
                                                       .spacing = 8,
                                                       .children = std::move(row)})}),
                    std::move(key));
}

Color tintOf(Color c) { return c.withAlpha(0x33); }

}  // namespace

MachinesState* machinesStateOf(AppNotifier& app) { return dynamic_cast<MachinesState*>(&app.machinesFamily()); }

std::string deviceConflictText(const DeviceConflict& conflict) {
  std::string device = std::string(trimWhiteSpace(conflict.label));
  if (device.empty()) device = "A device";
  device += " · " + conflict.fingerprint;
  if (conflict.afterJoin) {
    return "Another key took this computer’s place on your account after it joined: " + device +
           ". If you did not set up Corvane here again, remove that key from another device now (Machines).";
  }
  return "This computer is held by another key on your account: " + device +
         ". If that was an earlier install of this computer, remove it from another device (Machines) — this "
         "computer joins on its own once it is gone.";
}

bool DeviceConflictNoticeBand::hasWork(AppNotifier& app) {
  MachinesState* machines = machinesStateOf(app);
  return machines && machines->deviceConflict().has_value();
}

ViewPtr DeviceConflictNoticeBand::build(BuildContext& context) const {
  AppTheme::watch(context);
  MachinesState* machines = machinesStateOf(app_);
  if (!machines || !machines->deviceConflict()) return make<SizedBox>({.width = 0, .height = 0});
  const DeviceConflict conflict = *machines->deviceConflict();
  BuildContext* ctx = &context;
  std::vector<ViewPtr> buttons{
      make<AppButton>({.label = "Got it",
                       .onPressed = [machines] { machines->dismissDeviceConflict(); },
                       .key = Key("device-conflict-dismiss")}),
      make<AppButton>({.label = "Machines",
                       .kind = AppButtonKind::outlined,
                       .onPressed =
                           [ctx, pub = conflict.pub] {
                             Navigator::of(*ctx).popUntilFirst();
                             // The machines view is a later screen; its stand-in names the key.
                             showAppDialog(*ctx, [pub](BuildContext&) {
                               return make<PlaceholderScreen>({.title = "MachinesScreen", .lines = {"key: " + pub}});
                             }).ignore();
                           },
                       .key = Key("device-conflict-review")}),
  };
  const Color tint = conflict.afterJoin ? AppColors::danger() : AppPalette::warn();
  return band(tintOf(tint), deviceConflictText(conflict), std::move(buttons), Key("device-conflict-notice"));
}

namespace {

// The lines of the departed devices, none when there are none.
std::vector<std::string> departedLines(AppNotifier& app) {
  std::vector<std::string> lines;
  if (MachinesState* machines = machinesStateOf(app)) {
    for (const auto& d : machines->departedDevices())
      lines.push_back(std::string(trimWhiteSpace(d.label)) + " · " + d.fingerprint);
  }
  return lines;
}

std::vector<std::string> newDeviceLines(AppNotifier& app) {
  std::vector<std::string> lines;
  if (MachinesState* machines = machinesStateOf(app)) {
    for (const auto& d : machines->newDevices()) lines.push_back(d.sentence());
  }
  return lines;
}

// A stand-in band: its type name, then its lines.
ViewPtr placeholderBand(BuildContext& context, Color tint, const std::string& title,
                        const std::vector<std::string>& lines, Key key) {
  AppTheme::watch(context);
  if (lines.empty()) return make<SizedBox>({.width = 0, .height = 0});
  std::string text = title + ":";
  for (const auto& line : lines) text += " " + line + ";";
  return band(tintOf(tint), text, {}, std::move(key));
}

}  // namespace

bool DeviceDepartedNoticeBand::hasWork(AppNotifier& app) { return !departedLines(app).empty(); }

ViewPtr DeviceDepartedNoticeBand::build(BuildContext& context) const {
  return placeholderBand(context, AppPalette::warn(), "DeviceDepartedNoticeBand", departedLines(app_),
                         Key("device-departed-notice"));
}

bool NewDeviceNoticeBand::hasWork(AppNotifier& app) { return !newDeviceLines(app).empty(); }

ViewPtr NewDeviceNoticeBand::build(BuildContext& context) const {
  return placeholderBand(context, AppPalette::accentMuted(), "NewDeviceNotice", newDeviceLines(app_),
                         Key("new-device-notice"));
}

}  // namespace corvane
