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

struct SliverListArgs {
  int itemCount = 0;
  std::function<ViewPtr(BuildContext&, int index)> itemBuilder{};
  // True: the item stays built (keeping its state) when out of sight.
  std::function<bool(int index)> keepAlive{};
  // Where the item with `key` went after a change, so that it keeps its
  // state (none: it left the list).
  std::function<std::optional<int>(const Key&)> findChildIndex{};
  Key key{};
};

// Builds only the items in the viewport's cache range; item 0 lies at the
// list's leading edge (next to the centre for a list before the centre).
class SliverList final : public RenderBoxView<SliverListArgs, RenderSliverList> {
 public:
  using RenderBoxView::RenderBoxView;
  std::unique_ptr<Element> createElement() const override;
};

struct SliverToBoxAdapterArgs {
  ViewPtr child{};
  Key key{};
};

class SliverToBoxAdapter final : public RenderBoxView<SliverToBoxAdapterArgs, RenderSliverToBoxAdapter> {
 public:
  using RenderBoxView::RenderBoxView;
};

struct SliverLayoutBuilderArgs {
  std::function<ViewPtr(BuildContext&, const SliverConstraints&)> builder{};
  Key key{};
};

// A box sliver whose child is built for the sliver's constraints, during
// layout (for instance to show a progress row only when the top of the
// list is within the cache range: remainingCacheExtent() > 0).
class SliverLayoutBuilder final : public RenderBoxView<SliverLayoutBuilderArgs, RenderSliverLayoutBuilder> {
 public:
  using Builder = decltype(SliverLayoutBuilderArgs::builder);
  using RenderBoxView::RenderBoxView;
  std::unique_ptr<Element> createElement() const override;
};

struct SliverPaddingArgs {
  EdgeInsets padding{};
  ViewPtr sliver{};
  Key key{};
};

// Room around a sliver; the insets are the screen's sides.
class SliverPadding final : public RenderBoxView<SliverPaddingArgs, RenderSliverPadding> {
 public:
  using RenderBoxView::RenderBoxView;
  std::vector<ViewPtr> childViews() const override {
    return args().sliver ? std::vector<ViewPtr>{args().sliver} : std::vector<ViewPtr>{};
  }
  void apply(const Args& a, RenderSliverPadding& box) const override { box.setPadding(a.padding); }
};

// The layout offset of the list item that holds `context`'s box: its
// distance from its sliver list's leading edge (none when not in a list
// or not laid out).
std::optional<double> sliverLayoutOffset(const BuildContext& context);

}  // namespace corvane::ui
