// An overlay portal shows an overlay child in the nearest overlay while its
// controller says so. The overlay child is laid out and painted in the
// overlay, but it is built as if it sat at the portal: it sees the portal's
// inherited scopes (text style, focus, route, actions, …). A PortalFollower
// inside it places its child from the portal's box, on every frame.
//
//   OverlayPortalController help;
//   make<OverlayPortal>({.controller = &help,
//                        .overlayChildBuilder = [](BuildContext&) { return make<PortalFollower>({.child = hint}); },
//                        .child = button});
//   help.show();
#pragma once

#include <functional>
#include <memory>

#include "ui/widgets/overlay.h"

namespace corvane::ui {

class OverlayPortalState;

// Shows and hides the overlay child of the one portal it is given to. It may
// be shown before that portal is built; it must not outlive nothing: either
// side going away detaches the other.
class OverlayPortalController {
 public:
  OverlayPortalController() = default;
  OverlayPortalController(const OverlayPortalController&) = delete;
  OverlayPortalController& operator=(const OverlayPortalController&) = delete;
  ~OverlayPortalController();
  // Throws std::logic_error when the portal has no overlay above it.
  void show();
  void hide();
  void toggle() { isShowing() ? hide() : show(); }
  bool isShowing() const { return showing_; }

 private:
  friend class OverlayPortalState;
  void changed();
  OverlayPortalState* portal_ = nullptr;
  bool showing_ = false;
};

class OverlayPortal final : public StatefulView {
 public:
  struct Args {
    OverlayPortalController* controller = nullptr;
    std::function<ViewPtr(BuildContext&)> overlayChildBuilder{};
    ViewPtr child{};
    Key key{};
  };
  explicit OverlayPortal(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

struct PortalFollowerArgs {
  using ConstraintsFn = std::function<BoxConstraints(Size overlay)>;
  using PositionFn = std::function<Offset(const Rect& anchor, Size overlay, Size child)>;
  ConstraintsFn constraints{};  // unset: loose within the overlay
  PositionFn position{};        // unset: the box's top left corner
  ViewPtr child{};
  Key key{};
};

struct PortalLink;

// The box of a PortalFollower.
class RenderPortalFollower final : public RenderBox {
 public:
  void configure(std::shared_ptr<PortalLink> link, PortalFollowerArgs::ConstraintsFn c, PortalFollowerArgs::PositionFn p);
  // Only the child takes the pointer; the rest of the overlay lets it through.
  std::string debugName() const override { return "PortalFollower"; }
  void paint(Canvas& canvas, Offset offset) override;

 protected:
  void performLayout() override;

 private:
  void place();
  Rect anchorRect();
  std::shared_ptr<PortalLink> link_;
  PortalFollowerArgs::ConstraintsFn constraintsFn_;
  PortalFollowerArgs::PositionFn positionFn_;
  Rect last_{};
};

// Fills the overlay, lays its child out under `constraints` (given the
// overlay's size) and puts it at `position`, computed from the portal's box
// in overlay coordinates. Outside a portal's overlay child the box is an
// empty rectangle at the origin.
class PortalFollower final : public RenderBoxView<PortalFollowerArgs, RenderPortalFollower> {
 public:
  using RenderBoxView::RenderBoxView;
  void applyIn(BuildContext& context, const Args& a, RenderPortalFollower& box) const override;
};

}  // namespace corvane::ui
