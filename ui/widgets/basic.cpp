#include "ui/widgets/basic.h"

#include "ui/widgets/layout_builder_element.h"

namespace corvane::ui {

void Flexible::applyParentData(RenderBox& box) const {
  FlexParentData& d = box.parentDataAs<FlexParentData>();
  if (d.flex == flex_ && d.fit == fit_) return;
  d.flex = flex_;
  d.fit = fit_;
  if (box.parent()) box.parent()->markNeedsLayout();
}

ViewPtr Spacer::build(BuildContext&) const { return make<Expanded>({.flex = flex_, .child = SizedBox::shrink()}); }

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

struct OffstageBoxArgs {
  bool offstage = true;
  ViewPtr child{};
  Key key{};
};

class OffstageBox final : public RenderBoxView<OffstageBoxArgs, RenderOffstage> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderOffstage& box) const override { box.setOffstage(a.offstage); }
};

struct AnnotatedSemanticsArgs {
  SemanticsProperties properties{};
  bool exclude = false;
  ViewPtr child{};
  Key key{};
};

class AnnotatedSemantics final : public RenderBoxView<AnnotatedSemanticsArgs, RenderSemanticsAnnotations> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderSemanticsAnnotations& box) const override { box.configure(a.properties, a.exclude); }
};

class ListenableBuilderState final : public ViewState<ListenableBuilder> {
 public:
  void initState() override { listen(); }
  void didUpdate(const ListenableBuilder& old) override {
    if (old.args().listenable != view().args().listenable) {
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

std::unique_ptr<Element> LayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement<LayoutBuilder, BoxConstraints>>(shared_from_this());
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
  return make<TickerMode>({.enabled = !a_.offstage, .child = make<OffstageBox>({.offstage = a_.offstage, .child = a_.child})});
}

ViewPtr mergeSemantics(ViewPtr child) {
  SemanticsProperties p;
  p.container = true;
  p.mergeDescendants = true;
  return make<AnnotatedSemantics>({.properties = std::move(p), .child = std::move(child)});
}

ViewPtr excludeSemantics(ViewPtr child, bool excluding) {
  return make<AnnotatedSemantics>({.exclude = excluding, .child = std::move(child)});
}

ViewPtr blockSemantics(ViewPtr child, bool blocking) {
  SemanticsProperties p;
  p.blockPrevious = blocking;
  return make<AnnotatedSemantics>({.properties = std::move(p), .child = std::move(child)});
}

std::unique_ptr<State> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace corvane::ui
