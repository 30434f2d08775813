#include "app/placeholder_screens.h"

#include "app/shared/app_button.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {


std::string stepName(EnvironmentStep s) {
  const std::string full = toString(s);
  return full.substr(full.find('.') + 1);
}

std::vector<std::string> readinessLines(const EnvironmentReadiness& r) {
  std::vector<std::string> lines{"phase: " + toString(r.phase)};
  for (const auto& [step, status] : r.steps) lines.push_back(stepName(step) + ": " + toString(status));
  if (!r.message.empty()) lines.push_back(r.message);
  return lines;
}

void addBanner(std::vector<std::string>& lines, const AppNotifier& app) {
  if (!app.banner().empty()) lines.push_back((app.bannerIsError() ? "error: " : "notice: ") + app.banner());
}

// What the sign-in screens show of a running attempt.
std::vector<std::string> signInLines(const AppNotifier& app) {
  std::vector<std::string> lines{"status: " + toString(app.status())};
  if (app.signingOut()) lines.push_back("Signing out…");
  if (!app.signOutError().empty()) lines.push_back(app.signOutError());
  if (app.signingIn()) lines.push_back("signing in");
  if (!app.loginUrl().empty()) lines.push_back("sign-in link: " + app.loginUrl());
  if (!app.loginBrowserError().empty()) lines.push_back(app.loginBrowserError());
  if (!app.approvalCode().empty()) lines.push_back("code: " + app.approvalCode());
  if (!app.approvalQrUrl().empty()) lines.push_back("scan: " + app.approvalQrUrl());
  if (!app.approvalEmail().empty()) lines.push_back("sign in as " + app.approvalEmail() + "?");
  if (app.approvalConfirmed()) lines.push_back("Signing in…");
  if (app.sessionEnded()) lines.push_back("Your session ended. Sign in again to continue.");
  addBanner(lines, app);
  return lines;
}

ViewPtr placeholder(std::string title, std::vector<std::string> lines) {
  return make<PlaceholderScreen>({.title = std::move(title), .lines = std::move(lines)});
}

}  // namespace

ViewPtr PlaceholderScreen::build(BuildContext& context) const {
  AppTheme::watch(context);
  std::vector<ViewPtr> rows{make<Text>({.data = a_.title, .style = AppType::title({.color = AppPalette::textPrimary()})})};
  for (const auto& line : a_.lines)
    rows.push_back(make<Text>({.data = line, .style = AppType::body({.color = AppPalette::textSecondary()})}));
  return make<Center>({.child = make<Column>({.mainAxisSize = MainAxisSize::min, .spacing = 6, .children = rows})});
}

ViewPtr BootstrappingScreen::build(BuildContext&) const {
  return placeholder("BootstrappingScreen", {app_.bootstrapProgress().empty() ? "Starting…" : app_.bootstrapProgress()});
}

ViewPtr EnvironmentPreflightScreen::build(BuildContext&) const {
  return placeholder("EnvironmentPreflightScreen", readinessLines(app_.readiness()));
}

ViewPtr EnvironmentSetupScreen::build(BuildContext&) const {
  std::vector<std::string> lines = readinessLines(app_.readiness());
  if (app_.environmentBusy()) lines.push_back("busy");
  return placeholder("EnvironmentSetupScreen", lines);
}

ViewPtr LoginScreen::build(BuildContext&) const { return placeholder("LoginScreen", signInLines(app_)); }

ViewPtr SetupTourScreen::build(BuildContext&) const {
  return placeholder("SetupTourScreen", readinessLines(app_.readiness()));
}

ViewPtr SignInStepScreen::build(BuildContext&) const {
  std::vector<std::string> lines = signInLines(app_);
  lines.insert(lines.begin(), app_.signedIn() ? "signed in" : "signed out");
  return placeholder("SignInStepScreen", lines);
}

ViewPtr UpdateNotice::build(BuildContext& context) const {
  AppTheme::watch(context);
  const std::string version = app_.availableUpdate() ? app_.availableUpdate()->version : "";
  return coloredBox(AppPalette::cardBg(),
                    make<Padding>({.padding = EdgeInsets::all(8),
                                   .child = make<Text>({.data = "UpdateNotice · " + version,
                                                        .style = AppType::body({.color = AppPalette::textPrimary()})})}));
}

ViewPtr FullWindowScreen::build(BuildContext& context) const {
  AppTheme::watch(context);
  return coloredBox(AppPalette::windowBg(), child_);
}

ViewPtr menuDialogPlaceholder(std::string title, std::vector<std::string> lines) {
  return make<Center>({.child = make<Builder>({.builder = [title = std::move(title), lines = std::move(lines)](
                                                            BuildContext& context) -> ViewPtr {
    AppTheme::watch(context);
    BuildContext* ctx = &context;
    std::vector<ViewPtr> rows{placeholder(title, lines),
                              make<AppButton>({.label = "Close",
                                               .onPressed = [ctx] { Navigator::of(*ctx).pop(); },
                                               .key = Key("menu-dialog-close")})};
    return coloredBox(AppPalette::cardBg(),
                      make<Padding>({.padding = EdgeInsets::all(24),
                                     .child = make<Column>({.mainAxisSize = MainAxisSize::min, .spacing = 16, .children = rows})}));
  }})});
}

}  // namespace corvane
