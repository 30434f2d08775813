#include "app/screens/phone_offer_card.h"

#include "app/onboarding/add_phone_dialog.h"
#include "app/shortcuts/keymap_scope.h"
#include "app/shared/app_button.h"
#include "app/shared/app_dialog.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_icon_button.h"
#include "app/shared/app_surface.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

namespace {

constexpr char kNoBreakSpace[] = "\u00A0";

class PhoneOfferCardState final : public ViewState<PhoneOfferCard> {
 public:
  void initState() override {
    ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (!mounted() || shown_) return;
      shown_ = true;
      if (view().args().onShown) view().args().onShown();
    }));
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const PhoneOfferWords words = PhoneOfferCard::wordsFor(view().args().away);
    ViewPtr column = make<Column>(
        {.mainAxisSize = MainAxisSize::min,
         .crossAxisAlignment = CrossAxisAlignment::start,
         .children = {
             make<Text>({.data = words.title,
                         .style = AppType::body({.color = AppPalette::textPrimary(), .fontWeight = 600}),
                         .overflow = TextOverflow::ellipsis,
                         .maxLines = 2,
                         .key = Key("phone-offer-title")}),
             make<SizedBox>({.height = 2.0}),
             make<Text>({.data = words.line, .style = AppType::caption({.color = AppPalette::textSecondary()})}),
             make<SizedBox>({.height = 10.0}),
             make<AppButton>({.label = "Add Phone",
                              .kind = AppButtonKind::filled,
                              .onPressed = view().args().onAdd,
                              .key = Key("phone-offer-add")}),
         }});
    ViewPtr row = make<Row>(
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .children = {make<Padding>({.padding = EdgeInsets::only(0, 1, 10, 0),
                                     .child = make<AppIcon>(
                                         {.glyph = AppGlyph::phone, .size = 20.0, .color = AppPalette::textPrimary()})}),
                      make<Expanded>({.child = column}),
                      make<AppIconButton>({.icon = AppGlyph::close,
                                           .onPressed = view().args().onDismiss,
                                           .tooltip = "Dismiss",
                                           .iconSize = 14,
                                           .key = Key("phone-offer-dismiss")})}});
    BoxDecoration d;
    d.color = AppPalette::cardBg();
    d.border = Border::all({AppGlass::hair(), 1});
    d.borderRadius = BorderRadius::circular(11);
    d.boxShadow = AppGlass::cardShadow();
    return make<SizedBox>({.width = PhoneOfferCard::kWidth,
                           .child = make<DecoratedBox>(
                               {.decoration = d,
                                .child = make<Padding>({.padding = EdgeInsets::only(14, 12, 8, 14), .child = row})})});
  }

 private:
  bool shown_ = false;
};

class PhoneOfferCornerState final : public ViewState<PhoneOfferCorner> {
 public:
  void initState() override { follow(); }

  void didUpdate(const PhoneOfferCorner& old) override {
    if (old.args().app != view().args().app) follow();
  }

  ViewPtr build(BuildContext&) override {
    std::vector<ViewPtr> children{view().args().child ? view().args().child : make<SizedBox>({})};
    AppNotifier* app = view().args().app;
    if (app && app->phoneOfferShowing()) {
      children.push_back(make<Positioned>(
          {.top = PhoneOfferCorner::kTopWithoutAlerts,
           .right = PhoneOfferCorner::kInset,
           .child = make<PhoneOfferCard>({.away = app->phoneOfferAway(),
                                          .onAdd = [this] { addPhone().ignore(); },
                                          .onDismiss = [app] { app->dismissPhoneOffer(); },
                                          .onShown = [app] { app->phoneOfferShown(); }})}));
    }
    return make<Stack>({.fit = StackFit::expand, .children = std::move(children)});
  }

 private:
  void follow() {
    changed_ = {};
    if (AppNotifier* app = view().args().app) changed_ = lifetime().listen(*app, [this] { setState(); });
  }

  Future<void> addPhone() {
    AppNotifier* app = view().args().app;
    if (!app || dialogOpen_) co_return;
    dialogOpen_ = true;
    app->addPhoneOpened(AddPhoneOpening::offer);
    try {
      auto showing = showAddPhoneDialog(context(), *app, AddPhoneOpening::offer, KeymapTheme::of(context(), false), {}, {});
      co_await lifetime().guard(std::move(showing));
    } catch (const std::exception&) {
    }
    dialogOpen_ = false;
    app->dropPhoneOffer();
  }

  ListenerSubscription changed_;
  bool dialogOpen_ = false;
};

}  // namespace

PhoneOfferWords PhoneOfferCard::awayWords(const std::string& name, int64_t minutes, bool waited) {
  const std::string count = std::to_string(minutes) + kNoBreakSpace;
  if (waited) return {name + " waited " + count + "min for you.", "Answer from your phone next time."};
  return {name + " finished " + count + "min ago.", "Know the moment it\u2019s done, on your phone."};
}

PhoneOfferWords PhoneOfferCard::wordsFor(const std::optional<PhoneOfferAway>& away) {
  if (away) return awayWords(away->agentName, away->minutes, away->waited);
  return {"Your agents in your pocket.", "When an agent needs you, answer from anywhere."};
}

std::unique_ptr<State> PhoneOfferCard::createState() const { return std::make_unique<PhoneOfferCardState>(); }
std::unique_ptr<State> PhoneOfferCorner::createState() const { return std::make_unique<PhoneOfferCornerState>(); }

}  // namespace corvane
