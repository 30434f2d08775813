// The band over the workspace that shows the first corvane's failed or
// unconfirmed start, with its way to try again (or check the start) and to
// give the flow up; while a start runs it says so.
//
//   make<FirstArrivalBand>({.app = &app});
#pragma once

#include <string>

#include "app/state/app_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

class FirstArrivalBand final : public ui::StatefulView {
 public:
  static constexpr char kTitle[] = "Open your first corvane";
  static constexpr char kOpening[] = "Opening your corvane…";
  struct Args {
    AppNotifier* app = nullptr;
    ui::Key key{"first-arrival-band"};
  };
  explicit FirstArrivalBand(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  // "Try again", or "Check status" while the last start is unconfirmed.
  static std::string retryLabel(const FirstArrival& arrival) {
    return arrival.checkingStatus() ? "Check status" : "Try again";
  }

 private:
  Args a_;
};

}  // namespace corvane
