#include "app/screens/account_control.h"

#include "app/screens/activity_mark.h"
#include "app/screens/workspace_bar_control.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/text_measure.h"
#include "app/shared/workspace_bar_style.h"
#include "app/shortcuts/desktop_chrome.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

constexpr char kSignInLabel[] = "Sign in";

TextStyle signInLabelStyle() { return DesktopChrome::control().merge({.fontWeight = 500}); }

double inkOpacity(bool enabled, bool active) { return !enabled ? 0.28 : active ? 1.0 : 0.75; }

// The account menu's avatar blue, lighter while not pointed at, faint while disabled.
Color accountFill(bool enabled, bool active) {
  return Color(0xFF2F5BEA).withOpacity(enabled ? (active ? 1.0 : 0.85) : 0.4);
}

}  // namespace

std::string accountTooltip(const std::optional<CurrentUserProfile>& profile) {
  if (!profile) return "Account";
  if (profile->name && !profile->name->empty()) return *profile->name + " · " + profile->email;
  return profile->email;
}

std::string accountControlInitial(const std::optional<CurrentUserProfile>& profile) {
  if (!profile) return "";
  return accountInitial(profile->name.value_or(""), profile->email);
}

std::optional<boost::json::object> accountPayload(const AccountFacts& facts) {
  if (facts.viewer) return std::nullopt;
  if (!facts.signedIn) return boost::json::object{{"kind", "signIn"}, {"tooltip", "Sign in to Corvane"}};
  return boost::json::object{{"kind", "avatar"},
                             {"initial", accountControlInitial(facts.profile)},
                             {"tooltip", accountTooltip(facts.profile)}};
}

double accountControlWidth(const AccountFacts& facts, double signInButtonWidth) {
  if (facts.viewer) return 0;
  if (!facts.signedIn) return signInButtonWidth + 8;
  return 36;
}

TitlebarCover titlebarCover(const TitlebarCoverFacts& f) {
  if (f.openingSpokenTask) return TitlebarCover::modal;
  if (f.settingsPageOnTop) return TitlebarCover::settingsPage;
  if (f.routeCurrent && !f.dialogOpen) return TitlebarCover::none;
  return TitlebarCover::modal;
}

bool ownsPoint(const GlobalKey& key, Offset point) {
  Element* e = key.currentElement();
  RenderBox* box = e ? e->findRenderObject() : nullptr;
  if (!box || !box->hasSize() || box->size().width <= 0 || box->size().height <= 0) return false;
  const Rect r = box->globalRect();
  return point.dx >= r.left && point.dx < r.right && point.dy >= r.top && point.dy < r.bottom;
}

bool TitlebarDropdowns::close(const std::string& id) {
  if (!slot_->open || slot_->open->id != id) return false;
  std::function<void()> close = slot_->open->close;
  if (close) close();
  return true;
}

std::optional<std::string> TitlebarDropdowns::openId() const {
  if (!slot_->open) return std::nullopt;
  return slot_->open->id;
}

ViewPtr WorkspaceAvatarButton::build(BuildContext&) const {
  const bool enabled = static_cast<bool>(a_.onPressed);
  const std::string initial = a_.initial;
  const double size = a_.size;
  return make<WorkspaceBarControl>(
      {.label = "Account",
       .tooltip = a_.tooltip,
       .builder = [initial, size, enabled](BuildContext&, bool active) -> ViewPtr {
         BoxDecoration d;
         d.color = accountFill(enabled, active);
         d.shape = BoxShape::circle;
         return make<Center>(
             {.child = make<SizedBox>(
                  {.width = size,
                   .height = size,
                   .child = make<DecoratedBox>(
                       {.decoration = d,
                        .child = make<Center>({.child = text(initial, {.color = kWhite, .fontSize = size * 0.55,
                                                                       .fontWeight = 600})})})})});
       },
       .onPressed = a_.onPressed});
}

double WorkspaceSignInButton::widthOf(BuildContext& context) {
  return singleLineWidth(kSignInLabel, signInLabelStyle(), MediaScope::textScaleOf(context)) + 28;
}

ViewPtr WorkspaceSignInButton::build(BuildContext& context) const {
  const bool enabled = static_cast<bool>(a_.onPressed);
  const double width = widthOf(context);
  return make<WorkspaceBarControl>(
      {.label = kSignInLabel,
       .tooltip = std::string("Sign in to Corvane"),
       .builder = [enabled, width](BuildContext&, bool active) -> ViewPtr {
         BoxDecoration d;
         d.color = accountFill(enabled, active);
         d.borderRadius = BorderRadius::circular(12);
         return make<Center>(
             {.child = make<SizedBox>(
                  {.width = width,
                   .height = 24,
                   .child = make<DecoratedBox>(
                       {.decoration = d,
                        .child = make<Center>({.child = make<Text>({.data = kSignInLabel,
                                                                    .style = signInLabelStyle().merge({.color = kWhite}),
                                                                    .softWrap = false,
                                                                    .maxLines = 1})})})})});
       },
       .onPressed = a_.onPressed});
}

ViewPtr workspaceSearchButton(BuildContext& context, std::string tooltip, std::function<void()> onPressed) {
  const Size cell = workspaceBarCellSizeOf(context);
  const double height = workspaceBarControlHeight(context);
  const bool enabled = static_cast<bool>(onPressed);
  ViewPtr control = make<WorkspaceBarControl>(
      {.label = "Open Corvane",
       .tooltip = std::move(tooltip),
       .builder = [enabled](BuildContext&, bool active) -> ViewPtr {
         return make<Center>({.child = make<AppIcon>(
                                  {.glyph = AppGlyph::search,
                                   .size = 16,
                                   .color = AppPalette::textPrimary().withOpacity(inkOpacity(enabled, active))})});
       },
       .onPressed = std::move(onPressed),
       .key = Key("swarm-search-button")});
  return make<SizedBox>({.width = 4 * cell.width, .height = height, .child = control});
}

}  // namespace corvane
