#include "app/settings_screen/settings_screen.h"

#include <memory>

#include "app/api/api_experimental_settings_transport.h"
#include "app/core/text_units.h"
#include "app/screens/window_caption_buttons.h"
#include "app/settings_screen/experimental_section.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/section_scaffold.h"
#include "app/shared/sidebar_item.h"
#include "app/shortcuts/default_bindings.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shortcuts/resolved_keymap.h"
#include "app/shortcuts/shortcuts_browser.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/focus_traversal.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text_editing_controller.h"
#include "ui/widgets/text_field.h"

namespace corvane {

using namespace ui;

ValueNotifier<Route*>& settingsPageOnTop() {
  static ValueNotifier<Route*> onTop(nullptr);
  return onTop;
}

SettingsSection SettingsScreen::firstSection(std::optional<SettingsSection> asked) {
  if (!asked) return kDefaultSettingsSection;
  if (*asked == SettingsSection::privacy) return SettingsSection::experimental;
  return *asked;
}

namespace {

bool plainKey() {
  const HardwareKeyboard& k = FocusManager::instance().keyboard();
  return !k.isControlPressed() && !k.isMetaPressed() && !k.isAltPressed() && !k.isShiftPressed();
}

// The single-stroke close-tab keys of the workspace context.
bool isCloseTabKey(const KeyEvent& e, AppKeymap* keymap) {
  std::optional<KeyStroke> stroke = keyStrokeForEvent(e, FocusManager::instance().keyboard());
  if (!stroke) return false;
  std::shared_ptr<const ResolvedKeymap> resolved = keymap ? keymap->current() : nullptr;
  static const std::shared_ptr<const ResolvedKeymap> builtIn =
      std::make_shared<ResolvedKeymap>(corvaneDefaultBindings(), KeymapConfig{});
  const ResolvedKeymap& map = resolved ? *resolved : *builtIn;
  for (const KeyBinding& b : map.bindingsFor(KeymapContext::workspace)) {
    if (b.command() == "swarm.close" && b.strokes().size() == 1 && b.strokes().front() == *stroke) return true;
  }
  return false;
}

// Keeps `settingsPageOnTop` on the page's route while it is the top one.
class SettingsOnTop final : public StatefulView {
 public:
  struct Args {
    ViewPtr child{};
  };
  explicit SettingsOnTop(Args a) : a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

class SettingsOnTopState final : public ViewState<SettingsOnTop> {
 public:
  void didChangeDependencies() override {
    Route* route = Route::of(context());
    if (route != route_) {
      leave();
      route_ = route;
      routeChanged_ = route ? lifetime().listen(*route, [this] { follow(); }) : ListenerSubscription{};
    }
    follow();
  }
  void dispose() override { leave(); }
  ViewPtr build(BuildContext&) override { return view().args().child; }

 private:
  void follow() {
    if (route_ && route_->isCurrent()) {
      settingsPageOnTop().setValue(route_);
    } else {
      leave();
    }
  }
  void leave() {
    if (route_ && settingsPageOnTop().value() == route_) settingsPageOnTop().setValue(nullptr);
  }
  Route* route_ = nullptr;
  ListenerSubscription routeChanged_;
};

std::unique_ptr<State> SettingsOnTop::createState() const { return std::make_unique<SettingsOnTopState>(); }

// A section's page, fresh for every section.
ViewPtr settingsBody(SettingsSection section, AppNotifier& app, ExperimentalFeaturesStore* features) {
  const Key key(std::string("settings-page-") + std::string(settingsSectionName(section)));
  switch (section) {
    case SettingsSection::privacy:
    case SettingsSection::experimental:
      return make<ExperimentalSection>({.features = features, .app = &app, .key = key});
    case SettingsSection::shortcuts:
      return make<FocusTraversalGroup>({.child = make<ShortcutsBrowser>({.autofocus = false}), .key = key});
    default:
      // Pages still to come: their title only.
      return make<SectionScaffold>({.title = std::string(settingsSectionTitle(section)), .subtitle = "", .key = key});
  }
}

class SettingsScreenState final : public ViewState<SettingsScreen> {
 public:
  void initState() override {
    section_ = SettingsScreen::firstSection(view().args().section);
    node_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    AppNotifier& app = *view().args().app;
    if (!view().args().experimentalFeatures) {
      // The page's own store, for the account signed in now.
      transport_ = std::make_unique<ApiExperimentalSettingsTransport>(app.api());
      ownFeatures_ = std::make_unique<ExperimentalFeaturesStore>(Duration::zero());
      std::optional<std::string> account = app.currentUser() ? app.currentUser()->id : std::nullopt;
      ownFeatures_->bind(account, transport_.get());
    }
  }

  void dispose() override {
    if (ownFeatures_) ownFeatures_->dispose();
    search_.dispose();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const bool dark = AppTheme::isDark();
    ExperimentalFeaturesStore* features =
        view().args().experimentalFeatures ? view().args().experimentalFeatures : ownFeatures_.get();
    ViewPtr nav = make<SettingsNav>(
        {.section = section_, .onSelect = [this](SettingsSection s) { show(s); }, .width = SettingsScreen::kNavWidth, .search = &search_});
    ViewPtr divider = make<SizedBox>(
        {.width = 1, .child = coloredBox(dark ? Color(0xFFFFFFFF).withOpacity(0.08) : Color(0xFF000000).withOpacity(0.06))});
    ViewPtr row = make<Row>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {nav, divider,
                                          make<Expanded>({.child = settingsBody(section_, *view().args().app, features)})}});
    ViewPtr stack = make<Stack>(
        {.fit = StackFit::expand,
         .children = {row, make<Positioned>({.top = 0, .right = 0, .child = make<WindowCaptionButtons>({})})}});
    return make<FocusScope>({.focusNode = &node_,
                             .autofocus = true,
                             .child = coloredBox(AppPalette::swarmField(), stack, Key("settings-screen"))});
  }

 private:
  void show(SettingsSection s) {
    if (s == SettingsSection::customize) {
      popRoute(std::any(SettingsSection::customize));
      return;
    }
    if (s == section_) return;
    setState([&] { section_ = s; });
  }

  void popRoute(std::any result) {
    Route* route = Route::of(context());
    if (route && route->isCurrent() && route->navigator()) route->navigator()->pop(std::move(result));
  }

  KeyEventResult onKey(const KeyEvent& e) {
    if (e.kind != KeyEventKind::down) return KeyEventResult::ignored;
    Route* route = Route::of(context());
    if (route && !route->isCurrent()) return KeyEventResult::ignored;
    const bool escape = e.logical == LogicalKey::escape() && plainKey();
    if (!escape && !isCloseTabKey(e, KeymapTheme::of(context(), false))) return KeyEventResult::ignored;
    if (composingInPage()) return KeyEventResult::skipRemainingHandlers;
    if (route && route->navigator()) {
      NavigatorState* navigator = route->navigator();
      if (navigator->routes().empty() || navigator->routes().back().get() == route) navigator->maybePop();
    }
    return KeyEventResult::handled;
  }

  // The page's only text field is the navigation's search field.
  bool composingInPage() const { return search_.isComposing(); }

  SettingsSection section_ = kDefaultSettingsSection;
  FocusNode node_{"settings-screen"};
  TextEditingController search_;
  std::unique_ptr<ApiExperimentalSettingsTransport> transport_;
  std::unique_ptr<ExperimentalFeaturesStore> ownFeatures_;
};


class SettingsNavState final : public ViewState<SettingsNav> {
 public:
  void initState() override {
    fieldWrap_.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return searchKey(e); };
    queryChanged_ = lifetime().listen(controller(), [this] {
      if (controller().text() != query_) setState([this] { query_ = controller().text(); });
    });
  }
  void dispose() override {
    own_.dispose();
    searchNode_.dispose();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    BuildContext* at = &context;
    ViewPtr back = make<SizedBox>(
        {.height = SectionScaffold::headingHeight(context),
         .child = make<Center>({.child = make<SidebarItem>({.label = "Back to app",
                                                            .onTap = [at] { popSettings(*at); },
                                                            .icon = AppGlyph::collapseLeft,
                                                            .key = Key("settings-back-button")})})});
    InputDecoration d;
    d.hintText = "Search settings";
    ViewPtr field = make<TextField>({.controller = &controller(),
                                     .focusNode = &searchNode_,
                                     .decoration = d,
                                     .style = AppType::body({.color = AppPalette::textPrimary()}),
                                     .onSubmitted = [this](const std::string&) { chooseMatch(); },
                                     .key = Key("settings-search-field")});
    ViewPtr search = make<Row>(
        {.spacing = 6,
         .children = {make<AppIcon>({.glyph = AppGlyph::search, .size = 18, .color = AppPalette::textFaint()}),
                      make<Expanded>({.child = field})}});
    ViewPtr wrapped = make<Focus>({.focusNode = &fieldWrap_, .skipTraversal = true, .child = search});
    ViewPtr column = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {make<SizedBox>({.height = 24}), back, make<SizedBox>({.height = 12}),
                                                wrapped, make<SizedBox>({.height = 8}),
                                                make<Expanded>({.child = navList()})}});
    return make<SizedBox>(
        {.width = view().args().width,
         .child = coloredBox(AppPalette::swarmSidebar(),
                             make<Padding>({.padding = EdgeInsets::symmetric(14, 0), .child = column}))});
  }

 private:
  TextEditingController& controller() { return view().args().search ? *view().args().search : own_; }

  static void popSettings(BuildContext& context) {
    Route* route = Route::of(context);
    if (route && route->isCurrent() && route->navigator()) route->navigator()->pop();
  }

  ViewPtr navList() {
    const std::vector<SettingsGroup> groups = settingsGroupsMatching(query_);
    if (groups.empty()) {
      return make<Text>({.data = "No settings match",
                         .style = AppType::body({.color = AppPalette::textFaint()}),
                         .key = Key("settings-no-match")});
    }
    std::vector<ViewPtr> items;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (!groups[g].title.empty()) {
        items.push_back(make<RailSectionHeader>({.title = groups[g].title}));
      } else if (g > 0) {
        items.push_back(make<SizedBox>({.height = 8}));
      }
      for (SettingsSection s : groups[g].sections) {
        auto select = view().args().onSelect;
        items.push_back(make<SidebarItem>(
            {.label = std::string(settingsSectionTitle(s)),
             .onTap = [select, s] { if (select) select(s); },
             .icon = settingsSectionIcon(s),
             .selected = s == view().args().section,
             .key = Key(std::string("settings-nav-") + std::string(settingsSectionName(s)))}));
      }
    }
    items.push_back(make<SizedBox>({.height = 10}));
    return make<SingleChildScrollView>(
        {.child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(items)})});
  }

  void chooseMatch() {
    if (controller().isComposing() || trimWhiteSpace(query_).empty()) return;
    const std::vector<SettingsGroup> groups = settingsGroupsMatching(query_);
    if (groups.empty() || groups.front().sections.empty()) return;
    if (view().args().onSelect) view().args().onSelect(groups.front().sections.front());
  }

  KeyEventResult searchKey(const KeyEvent& e) {
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    if (!plainKey()) return KeyEventResult::ignored;
    const LogicalKey k = e.logical;
    const bool enter = k == LogicalKey::enter();
    if (!enter && k != LogicalKey::arrowDown() && k != LogicalKey::arrowUp()) return KeyEventResult::ignored;
    if (controller().isComposing()) return KeyEventResult::skipRemainingHandlers;
    if (enter) {
      if (e.kind == KeyEventKind::down) chooseMatch();
    } else if (k == LogicalKey::arrowDown()) {
      if (!settingsGroupsMatching(query_).empty()) searchNode_.nextFocus();
    } else {
      searchNode_.previousFocus();
    }
    return KeyEventResult::handled;
  }

  TextEditingController own_;
  FocusNode searchNode_{"Search settings"};
  FocusNode fieldWrap_{"settings-search"};
  std::string query_;
  ListenerSubscription queryChanged_;
};

}  // namespace

std::unique_ptr<State> SettingsNav::createState() const { return std::make_unique<SettingsNavState>(); }

std::unique_ptr<State> SettingsScreen::createState() const { return std::make_unique<SettingsScreenState>(); }

Future<void> showSettingsScreen(BuildContext& context, AppNotifier& app, std::optional<SettingsSection> section,
                                SettingsScreenOptions options) {
  if (section == SettingsSection::customize) {
    if (options.onCustomize) co_await options.onCustomize();
    co_return;
  }
  AppNotifier* state = &app;
  ExperimentalFeaturesStore* features = options.experimentalFeatures;
  auto route = std::make_shared<PageRoute>([state, features, section](BuildContext&) -> ViewPtr {
    return make<SettingsOnTop>({.child = make<SettingsScreen>({.app = state, .experimentalFeatures = features,
                                                               .section = section})});
  });
  Future<std::any> pushed = Navigator::of(context).push(route);
  std::any result = co_await pushed;
  const auto* chosen = std::any_cast<SettingsSection>(&result);
  if (chosen && *chosen == SettingsSection::customize && options.onCustomize) co_await options.onCustomize();
}

}  // namespace corvane
