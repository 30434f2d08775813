// The element behind views that build their child during layout, for the
// constraints they are laid out with (LayoutBuilder, SliverLayoutBuilder).
// V is a RenderBoxView whose record has `builder` taking (BuildContext&,
// const C&); its box calls `callback` from its layout and offers
// markNeedsCallback().
#pragma once

#include "ui/widgets/render_box_view.h"

namespace corvane::ui {

template <class V, class C>
class LayoutBuilderElement final : public RenderBoxElement<V> {
  using Base = RenderBoxElement<V>;
  using Base::args, Base::box, Base::owner, Base::debugName, Base::updateChildViews, Base::renderObject;

 public:
  using Base::Base;
  void mount(Element* parent, int slot) override {
    Base::mount(parent, slot);
    box().callback = [this](const C& c) {
      try {
        built_ = args().builder(*this, c);
      } catch (const std::exception& e) {
        built_ = nullptr;
        this->reportBuildFailure(e);
      }
      updateChildViews();
    };
  }
  void update(ViewPtr v) override {
    Base::update(std::move(v));
    box().markNeedsCallback();
  }
  void unmount() override {
    box().callback = nullptr;
    Base::unmount();
  }

 protected:
  void performRebuild() override {
    if (renderObject()) box().markNeedsCallback();
  }
  std::span<const ViewPtr> childViewsNow(std::vector<ViewPtr>&) const override {
    return built_ ? std::span<const ViewPtr>(&built_, 1) : std::span<const ViewPtr>();
  }

 private:
  ViewPtr built_;
};

}  // namespace corvane::ui
