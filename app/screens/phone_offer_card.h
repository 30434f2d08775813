// The card that invites the user to add the phone app, and the corner of
// the workspace that shows it while the state object offers it.
//
//   make<PhoneOfferCard>({.away = app.phoneOfferAway(), .onAdd = add, .onDismiss = dismiss, .onShown = shown});
//   make<PhoneOfferCorner>({.app = &app, .child = canvas});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/state/app_notifier.h"
#include "app/state/phone_offers.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PhoneOfferWords {
  std::string title;
  std::string line;
  bool operator==(const PhoneOfferWords&) const = default;
};

class PhoneOfferCard final : public ui::StatefulView {
 public:
  static constexpr double kWidth = 288;
  struct Args {
    std::optional<PhoneOfferAway> away{};
    std::function<void()> onAdd{};
    std::function<void()> onDismiss{};
    // Once, after the card's first frame, while it is still shown.
    std::function<void()> onShown{};
    ui::Key key{"phone-offer-card"};
  };
  explicit PhoneOfferCard(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  static PhoneOfferWords awayWords(const std::string& name, int64_t minutes, bool waited);
  // The away words, or the general offer without away facts.
  static PhoneOfferWords wordsFor(const std::optional<PhoneOfferAway>& away);

 private:
  Args a_;
};

// Lays `child` out and, while the state object shows the phone offer, the
// card over its top right corner. The card's add action counts the
// opening, opens the add-phone dialog and drops the offer when it closes.
class PhoneOfferCorner final : public ui::StatefulView {
 public:
  // From the workspace's top and right edges; the top leaves the room the
  // agent alert banners' corner keeps free when it holds no alert.
  static constexpr double kInset = 12;
  static constexpr double kTopWithoutAlerts = kInset + 48;
  struct Args {
    AppNotifier* app = nullptr;
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit PhoneOfferCorner(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

}  // namespace corvane
