// The product tour: five slides with their illustrations, moved on by a
// slide timer, the arrow keys, the next button or the pager dots. Replayed
// from the Help menu as a closable page.
//
//   co_await showWelcomeTour(ctx);   // completes once the page is closed
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/future.h"
#include "ui/foundation/loop.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct TourSlide {
  std::string kicker;
  std::string title;  // "\n" breaks the line
  std::string body;
  std::string artLabel;
  std::function<ui::ViewPtr()> art;
};

inline constexpr char kTourComputerNoun[] = "computer";
const std::vector<TourSlide>& tourSlides();

class SetupTour final : public ui::StatefulView {
 public:
  struct Args {
    // Called once the tour ends by itself; none: it never does.
    std::function<void()> onFinished{};
    // Whether the work the tour covers is done (read when a slide ends).
    std::function<bool()> done{};
    // None: no close button, and Escape does nothing.
    std::function<void()> onClose{};
    Duration slideDuration = std::chrono::seconds(6);
    ui::Key key{};
  };
  explicit SetupTour(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// Pushes the tour as the page "welcome-tour", inside `frame` when given.
Future<void> showWelcomeTour(ui::BuildContext& context, std::function<ui::ViewPtr(ui::ViewPtr)> frame = {});

}  // namespace corvane
