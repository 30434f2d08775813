#include "ui/widgets/snack_bar.h"

#include <stdexcept>

#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text.h"

namespace corvane::ui {

std::unique_ptr<State> SnackBarMessenger::createState() const { return std::make_unique<SnackBarMessengerState>(); }

SnackBarMessengerState* SnackBarMessenger::maybeOf(BuildContext& context) {
  return context.findAncestorState<SnackBarMessengerState>();
}

SnackBarMessengerState& SnackBarMessenger::of(BuildContext& context) {
  auto* m = maybeOf(context);
  if (!m) throw std::logic_error("no snack-bar messenger above this view");
  return *m;
}

void SnackBarMessengerState::showSnackBar(SnackBar bar) {
  queue_.push_back(std::move(bar));
  if (!current_ || !current_->persistent) {
    showNext();
  }
}

void SnackBarMessengerState::hideCurrentSnackBar() {
  if (!current_) return;
  showNext();
}

void SnackBarMessengerState::showNext() {
  timer_.cancel();
  std::function<void()> closed = current_ ? current_->onClosed : nullptr;
  current_.reset();
  if (!queue_.empty()) {
    current_ = std::move(queue_.front());
    queue_.pop_front();
    ++shown_;
    timer_ = Loop::current().startTimer(current_->duration, [this] { hideCurrentSnackBar(); });
  }
  setState();
  if (closed) closed();
}

ViewPtr SnackBarMessengerState::build(BuildContext&) {
  std::vector<ViewPtr> layers{view().args().child ? view().args().child : SizedBox::shrink()};
  if (current_) {
    // The press goes to whichever bar is shown when it happens.
    auto onAction = [this, shown = shown_] {
      if (!current_ || shown != shown_ || !current_->action) return;
      auto fn = current_->action->onPressed;
      hideCurrentSnackBar();
      if (fn) fn();
    };
    ViewPtr bar = std::make_shared<SnackBarView>(*current_, onAction);
    if (current_->width) {
      layers.push_back(make<Positioned>({.left = 0.0, .right = 0.0, .bottom = 12.0,
                                         .child = make<Center>({.heightFactor = 1.0,
                                                                .child = make<SizedBox>({.width = current_->width, .child = bar})})}));
    } else {
      layers.push_back(make<Positioned>({.left = 0.0, .right = 0.0, .bottom = 0.0, .child = bar}));
    }
  }
  return make<Stack>({.fit = StackFit::expand, .children = layers});
}

ViewPtr SnackBarView::build(BuildContext& context) const {
  BoxDecoration d;
  d.color = Color(0xFF323232);
  if (bar_.width) d.borderRadius = BorderRadius::circular(4);
  std::vector<ViewPtr> parts{make<Expanded>(
      {.child = DefaultTextStyle::merge(context, {.color = Color(0xFFFFFFFF), .fontSize = 14},
                                        bar_.content ? bar_.content : SizedBox::shrink())})};
  if (bar_.action) {
    auto press = onAction_;
    parts.push_back(make<GestureDetector>(
        {.onTap = [press] {
           if (press) press();
         },
         .behavior = HitTestBehavior::opaque,
         .child = make<Padding>({.padding = EdgeInsets::symmetric(8, 4),
                                 .child = text(bar_.action->label, {.color = Color(0xFF8BA9FF), .fontSize = 14})})}));
  }
  SemanticsProperties p;
  p.liveRegion = true;  // read out when it shows
  p.container = true;
  return make<Semantics>({.properties = p,
                          .child = make<DecoratedBox>(
                              {.decoration = d,
                               .child = make<Padding>({.padding = EdgeInsets::symmetric(16, 10),
                                                       .child = make<Row>({.children = parts})})})});
}

}  // namespace corvane::ui
