#include "ui/widgets/basic.h"

#include "ui/widgets/layout_builder_element.h"

namespace corvane::ui {

std::unique_ptr<RenderBox> Flex::createRenderObject(BuildContext&) const { return std::make_unique<RenderFlex>(config()); }

void Flex::updateRenderObject(BuildContext&, RenderBox& box) const { static_cast<RenderFlex&>(box).setConfig(config()); }

void Flexible::applyParentData(RenderBox& box) const {
  FlexParentData& d = box.parentDataAs<FlexParentData>();
  if (d.flex == flex_ && d.fit == fit_) return;
  d.flex = flex_;
  d.fit = fit_;
  if (box.parent()) box.parent()->markNeedsLayout();
}

ViewPtr Spacer::build(BuildContext&) const { return make<Expanded>({flex_, SizedBox::shrink()}); }

void Positioned::applyParentData(RenderBox& box) const {
  StackParentData& d = box.parentDataAs<StackParentData>();
  if (d.left == a_.left && d.top == a_.top && d.right == a_.right && d.bottom == a_.bottom && d.width == a_.width &&
      d.height == a_.height) {
    return;
  }
  d.left = a_.left;
  d.top = a_.top;
  d.right = a_.right;
  d.bottom = a_.bottom;
  d.width = a_.width;
  d.height = a_.height;
  if (box.parent()) box.parent()->markNeedsLayout();
}

namespace {

class EffectiveTickerMode final : public InheritedView {
 public:
  EffectiveTickerMode(bool enabled, ViewPtr child) : InheritedView(std::move(child)), enabled_(enabled) {}
  bool enabled() const { return enabled_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const EffectiveTickerMode&>(old).enabled_ != enabled_;
  }

 private:
  bool enabled_;
};

class OffstageBox final : public SingleChildView {
 public:
  OffstageBox(bool offstage, ViewPtr child) : SingleChildView(std::move(child), {}), offstage_(offstage) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderOffstage>(offstage_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderOffstage&>(b).setOffstage(offstage_); }

 private:
  bool offstage_;
};

class AnnotatedSemantics final : public SingleChildView {
 public:
  AnnotatedSemantics(ViewPtr child, SemanticsProperties p, bool exclude = false)
      : SingleChildView(std::move(child), {}), p_(std::move(p)), exclude_(exclude) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSemanticsAnnotations>(p_, exclude_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderSemanticsAnnotations&>(b).configure(p_, exclude_);
  }

 private:
  SemanticsProperties p_;
  bool exclude_;
};

class ListenableBuilderState final : public ViewState<ListenableBuilder> {
 public:
  void initState() override { listen(); }
  void didUpdateView(const View& old) override {
    if (static_cast<const ListenableBuilder&>(old).args().listenable != view().args().listenable) {
      unlisten();
      listen();
    }
  }
  void dispose() override { unlisten(); }
  ViewPtr build(BuildContext& c) override { return view().args().builder(c, view().args().child); }

 private:
  void listen() {
    listenable_ = view().args().listenable;
    if (!listenable_) return;
    sub_ = ListenerSubscription(*listenable_, [this] { setState(); });
  }
  void unlisten() {
    sub_ = {};
    listenable_ = nullptr;
  }
  Listenable* listenable_ = nullptr;
  ListenerSubscription sub_;
};

}  // namespace

std::unique_ptr<RenderBox> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLayoutCallbackBox>();
}

std::unique_ptr<Element> LayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement<LayoutBuilder, RenderLayoutCallbackBox, BoxConstraints>>(shared_from_this());
}

ViewPtr TickerMode::build(BuildContext& context) const {
  bool enabled = a_.enabled && TickerMode::of(context);
  return std::make_shared<EffectiveTickerMode>(enabled, a_.child);
}

bool TickerMode::of(BuildContext& context) {
  const EffectiveTickerMode* t = context.dependOn<EffectiveTickerMode>();
  return !t || t->enabled();
}

ViewPtr Offstage::build(BuildContext&) const {
  return make<TickerMode>({!a_.offstage, std::make_shared<OffstageBox>(a_.offstage, a_.child)});
}

ViewPtr mergeSemantics(ViewPtr child) {
  SemanticsProperties p;
  p.container = true;
  p.mergeDescendants = true;
  return std::make_shared<AnnotatedSemantics>(std::move(child), std::move(p));
}

ViewPtr excludeSemantics(ViewPtr child, bool excluding) {
  return std::make_shared<AnnotatedSemantics>(std::move(child), SemanticsProperties{}, excluding);
}

ViewPtr blockSemantics(ViewPtr child, bool blocking) {
  SemanticsProperties p;
  p.blockPrevious = blocking;
  return std::make_shared<AnnotatedSemantics>(std::move(child), std::move(p));
}

std::unique_ptr<State> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace corvane::ui
