// The element behind views that build their child during layout, for the
// constraints they are laid out with (LayoutBuilder, SliverLayoutBuilder).
// V has builder() taking (BuildContext&, const C&); R calls `callback`
// from its layout and offers markNeedsCallback().
#pragma once

#include "ui/widgets/framework.h"

namespace corvane::ui {

template <class V, class R, class C>
class LayoutBuilderElement final : public RenderObjectElement {
 public:
  using RenderObjectElement::RenderObjectElement;
  void mount(Element* parent, int slot) override {
    RenderObjectElement::mount(parent, slot);
    box().callback = [this](const C& c) {
      const auto& v = static_cast<const V&>(*view_);
      try {
        built_ = v.builder()(*this, c);
      } catch (const std::exception& e) {
        built_ = nullptr;
        reportBuildFailure(e);
      }
      updateChildViews();
    };
  }
  void update(ViewPtr v) override {
    RenderObjectElement::update(std::move(v));
    box().markNeedsCallback();
  }
  void unmount() override {
    box().callback = nullptr;
    RenderObjectElement::unmount();
  }

 protected:
  void performRebuild() override {
    if (renderObject()) box().markNeedsCallback();
  }
  std::vector<ViewPtr> childViewsNow() const override { return built_ ? std::vector<ViewPtr>{built_} : std::vector<ViewPtr>{}; }

 private:
  R& box() const { return static_cast<R&>(*renderObject()); }
  ViewPtr built_;
};

}  // namespace corvane::ui
