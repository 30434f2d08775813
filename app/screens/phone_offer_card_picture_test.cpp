// The phone offer card painted by the Qt backend offscreen, in its general
// and away wordings and with a name long enough to need the ellipsis. With
// CORVANE_SHOT_DIR set the picture is kept there as phone-offer-card.png.
#include <gtest/gtest.h>

#include "app/screens/phone_offer_card.h"
#include "app/shared/app_theme.h"
#include "app/screens/screens_picture_test_support.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

using namespace ui;

TEST(PhoneOfferCardPicture, GeneralAwayAndLongNameWordings) {
  ui::testing::qtTestApp();
  setTextShaper(std::make_shared<QtTextShaper>());
  const Size size{360, 460};
  {
    ViewTester tester(size);
    const std::string longName = "The agent that rebuilds every package of the monorepo before lunch";
    std::vector<ViewPtr> cards;
    for (const std::optional<PhoneOfferAway>& away :
         {std::optional<PhoneOfferAway>(), std::optional(PhoneOfferAway{"Builder", 12, true}),
          std::optional(PhoneOfferAway{longName, 1, false})}) {
      cards.push_back(make<PhoneOfferCard>({.away = away, .onAdd = [] {}, .onDismiss = [] {}, .key = Key()}));
    }
    tester.mount(coloredBox(AppPalette::swarmField(),
                            make<Center>({.child = make<Column>({.mainAxisSize = MainAxisSize::min,
                                                                 .spacing = 16,
                                                                 .children = cards})})));
    screens_test::expectCleanPicture(tester, size, "phone-offer-card.png");
  }
  setTextShaper(nullptr);
}

}  // namespace
}  // namespace corvane
