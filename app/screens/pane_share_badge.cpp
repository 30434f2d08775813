#include "app/screens/pane_share_badge.h"

#include "app/shared/app_icon.h"
#include "app/shared/app_pressable.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

std::string corvaneShareLabel(const CorvaneShare& share) {
  if (share.access == CorvaneShareAccess::publicLink) return "Public";
  return share.people > 0 ? "Private · " + std::to_string(share.people) : "Private";
}

std::string corvaneShareDetail(const CorvaneShare& share) {
  if (share.access == CorvaneShareAccess::publicLink) return "Shared publicly: anyone with the link watches";
  if (share.people == 1) return "Shared privately with 1 person";
  if (share.people > 1) return "Shared privately with " + std::to_string(share.people) + " people";
  return "Shared privately: only invited accounts";
}

namespace {

class PaneShareBadgeState final : public ViewState<PaneShareBadge> {
 public:
  void initState() override {
    listen(view().args().shares);
    ask();
  }
  void didUpdate(const PaneShareBadge& old) override {
    const auto& a = view().args();
    if (old.args().shares != a.shares) {
      unlisten();
      listen(a.shares);
    }
    if (old.args().machineId != a.machineId || old.args().agentId != a.agentId) ask();
  }
  void dispose() override {
    unlisten();
    ViewState::dispose();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    const std::optional<CorvaneShare> share = a.shares ? a.shares->of(a.machineId, a.agentId) : std::nullopt;
    // One box around both forms: the room follows the share at once.
    return make<Padding>({.padding = EdgeInsets::all(0), .child = share ? badge(*share) : SizedBox::shrink()});
  }

 private:
  void ask() {
    const auto& a = view().args();
    if (a.owned && a.shares) a.shares->ensure(a.machineId, a.agentId);
  }
  ViewPtr badge(const CorvaneShare& share) {
    const auto& a = view().args();
    const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
    const bool isPublic = share.access == CorvaneShareAccess::publicLink;
    const Color color = theme.ansi[isPublic ? 10 : 11];
    const std::string label = corvaneShareLabel(share);
    const bool compact = a.compact;
    return make<AppPressable>(
        {.builder =
             [=](const PressStates& s) -> ViewPtr {
               std::vector<ViewPtr> row{
                   make<AppIcon>({.glyph = isPublic ? AppGlyph::link : AppGlyph::lock, .size = 14, .color = color})};
               if (!compact) {
                 row.push_back(make<SizedBox>({.width = 6}));
                 row.push_back(make<Text>({.data = label,
                                           .style = AppType::monoLabel({.color = color, .fontWeight = 400}),
                                           .softWrap = false,
                                           .overflow = TextOverflow::ellipsis,
                                           .maxLines = 1}));
               }
               BoxDecoration face;
               face.color = s.pressed ? color.withOpacity(0.16) : s.hovered || s.focused ? color.withOpacity(0.08)
                                                                                         : kTransparent;
               face.borderRadius = BorderRadius::circular(4);
               return make<DecoratedBox>(
                   {.decoration = face,
                    .child = make<Padding>({.padding = EdgeInsets{6, 6, 4, 4},
                                            .child = make<Row>({.mainAxisSize = MainAxisSize::min,
                                                                .children = std::move(row)})})});
             },
         .onPressed = a.onPressed ? a.onPressed : [] {},
         .label = label,
         .tooltip = corvaneShareDetail(share),
         .key = Key("pane-share:" + a.machineId + ":" + a.agentId)});
  }

  void listen(CorvaneShareStatus* shares) {
    if (!shares) return;
    listened_ = shares;
    token_ = shares->addListener([this] {
      if (mounted()) setState([] {});
    });
  }
  void unlisten() {
    if (listened_) listened_->removeListener(token_);
    listened_ = nullptr;
  }

  CorvaneShareStatus* listened_ = nullptr;
  ListenerId token_{};
};

}  // namespace

std::unique_ptr<State> PaneShareBadge::createState() const { return std::make_unique<PaneShareBadgeState>(); }

}  // namespace corvane
