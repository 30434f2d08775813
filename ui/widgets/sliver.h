// Views for the slivers of a CustomScrollView: a lazily built list, one box
// as a sliver (also built for the sliver's constraints), and padding
// around a sliver.
//
//   make<SliverPadding>({.padding = EdgeInsets::only(0, 0, 0, 8),
//                        .sliver = make<SliverList>({.itemCount = n, .itemBuilder = row})});
#pragma once

#include <optional>

#include "ui/rendering/render_sliver.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

// Builds only the items in the viewport's cache range; item 0 lies at the
// list's leading edge (next to the centre for a list before the centre).
class SliverList final : public RenderObjectView {
 public:
  struct Args {
    int itemCount = 0;
    std::function<ViewPtr(BuildContext&, int index)> itemBuilder{};
    // True: the item stays built (keeping its state) when out of sight.
    std::function<bool(int index)> keepAlive{};
    // Where the item with `key` went after a change, so that it keeps its
    // state (none: it left the list).
    std::function<std::optional<int>(const Key&)> findChildIndex{};
    Key key{};
  };
  explicit SliverList(Args a) : RenderObjectView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverList>();
  }
  std::unique_ptr<Element> createElement() const override;

 private:
  Args a_;
};

class SliverToBoxAdapter final : public SingleChildView {
 public:
  struct Args {
    ViewPtr child{};
    Key key{};
  };
  explicit SliverToBoxAdapter(Args a) : SingleChildView(a.child, a.key) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverToBoxAdapter>();
  }
};

// A box sliver whose child is built for the sliver's constraints, during
// layout (for instance to show a progress row only when the top of the
// list is within the cache range: remainingCacheExtent() > 0).
class SliverLayoutBuilder final : public RenderObjectView {
 public:
  using Builder = std::function<ViewPtr(BuildContext&, const SliverConstraints&)>;
  struct Args {
    Builder builder{};
    Key key{};
  };
  explicit SliverLayoutBuilder(Args a) : RenderObjectView(a.key), builder_(std::move(a.builder)) {}
  const Builder& builder() const { return builder_; }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverLayoutBuilder>();
  }
  std::unique_ptr<Element> createElement() const override;

 private:
  Builder builder_;
};

// Room around a sliver; the insets are the screen's sides.
class SliverPadding final : public SingleChildView {
 public:
  struct Args {
    EdgeInsets padding{};
    ViewPtr sliver{};
    Key key{};
  };
  explicit SliverPadding(Args a) : SingleChildView(a.sliver, a.key), padding_(a.padding) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderSliverPadding>(padding_);
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderSliverPadding&>(b).setPadding(padding_); }

 private:
  EdgeInsets padding_;
};

// The layout offset of the list item that holds `context`'s box: its
// distance from its sliver list's leading edge (none when not in a list
// or not laid out).
std::optional<double> sliverLayoutOffset(const BuildContext& context);

}  // namespace corvane::ui
