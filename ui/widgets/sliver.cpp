#include "ui/widgets/sliver.h"

#include <map>

#include "ui/widgets/layout_builder_element.h"

namespace corvane::ui {
namespace {

class SliverListElement final : public RenderBoxElement<SliverList>, public LazyChildManager {
 public:
  using RenderBoxElement::RenderBoxElement;
  void mount(Element* parent, int slot) override {
    RenderBoxElement::mount(parent, slot);
    box().setManager(this);
  }
  void update(ViewPtr v) override {
    RenderBoxElement::update(std::move(v));
    const SliverList::Args& now = args();
    std::vector<std::pair<int, int>> moves;
    if (now.findChildIndex) {
      // Items that moved keep their elements under their new index.
      std::map<int, std::unique_ptr<Element>> moved;
      for (auto& [i, e] : items_) {
        std::optional<int> to = e->view().key().isNull() ? std::optional<int>(i) : now.findChildIndex(e->view().key());
        if (to && *to >= 0 && *to < now.itemCount && !moved.count(*to)) {
          moves.emplace_back(i, *to);
          moved[*to] = std::move(e);
        } else {
          deactivateChild(std::move(e));
        }
      }
      items_ = std::move(moved);
    }
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->first >= now.itemCount) {
        deactivateChild(std::move(it->second));
        it = items_.erase(it);
      } else {
        it->second = updateChild(std::move(it->second), now.itemBuilder(*this, it->first), it->first);
        ++it;
      }
    }
    box().itemsChanged(moves);
  }
  void unmount() override {
    box().setManager(nullptr);
    RenderBoxElement::unmount();
    items_.clear();
  }
  void visitChildren(const std::function<void(Element&)>& fn) const override {
    for (const auto& [i, e] : items_)
      if (e) fn(*e);
  }
  std::unique_ptr<Element> detachChild(Element& child) override {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->second.get() == &child) {
        auto out = std::move(it->second);
        items_.erase(it);
        return out;
      }
    return nullptr;
  }
  // The list places its children itself during layout.
  void insertRenderObjectChild(RenderBox*, int) override {}

  int itemCount() const override { return args().itemCount; }
  RenderBox* ensureChild(int index) override {
    auto it = items_.find(index);
    if (it == items_.end()) {
      auto e = updateChild(nullptr, args().itemBuilder(*this, index), index);
      if (!e) return nullptr;
      it = items_.emplace(index, std::move(e)).first;
    }
    return it->second->findRenderObject();
  }
  void retainOnly(int first, int last) override {
    for (auto it = items_.begin(); it != items_.end();) {
      if ((it->first < first || it->first > last) && !keptAlive(it->first)) {
        deactivateChild(std::move(it->second));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
  }
  void visitBuilt(const std::function<void(int, RenderBox&)>& fn) const override {
    for (const auto& [i, e] : items_)
      if (RenderBox* b = e ? e->findRenderObject() : nullptr) fn(i, *b);
  }

 private:
  bool keptAlive(int index) const { return args().keepAlive && args().keepAlive(index); }
  std::map<int, std::unique_ptr<Element>> items_;
};

}  // namespace

std::unique_ptr<Element> SliverList::createElement() const { return std::make_unique<SliverListElement>(shared_from_this()); }

std::unique_ptr<Element> SliverLayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement<SliverLayoutBuilder, SliverConstraints>>(shared_from_this());
}

std::optional<double> sliverLayoutOffset(const BuildContext& context) {
  RenderBox* b = context.findRenderObject();
  for (; b && b->parent(); b = b->parent()) {
    if (dynamic_cast<RenderSliverList*>(b->parent()) && b->hasSize())
      return b->parentDataAs<SliverListParentData>().layoutOffset;
  }
  return std::nullopt;
}

}  // namespace corvane::ui
