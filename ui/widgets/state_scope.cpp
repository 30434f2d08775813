#include "ui/widgets/state_scope.h"

#include <stdexcept>

namespace corvane::ui {

StateScopeContainer::StateScopeContainer(std::vector<StateOverride> overrides, StateScopeContainer* parent)
    : parent_(parent) {
  for (auto& o : overrides) objects_[o.object] = std::move(o.value);
}

StateScopeContainer::~StateScopeContainer() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (it->second && !it->second->isDisposed()) it->second->dispose();
  }
}

void* StateScopeContainer::obtain(const void* key, const std::function<Made()>& make) {
  auto it = objects_.find(key);
  if (it != objects_.end()) return it->second.get();
  // A parent scope that already holds (or overrides) it wins.
  for (StateScopeContainer* p = parent_; p; p = p->parent_) {
    auto pit = p->objects_.find(key);
    if (pit != p->objects_.end()) return pit->second.get();
  }
  Made m = make();
  void* raw = m.value.get();
  objects_[key] = m.value;
  created_.push_back({std::move(m.value), m.notifier});
  return raw;
}

namespace {

class StateScopeMarker final : public InheritedView {
 public:
  StateScopeMarker(StateScopeContainer* c, ViewPtr child) : InheritedView(std::move(child)), container_(c) {}
  StateScopeContainer* container() const { return container_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const StateScopeMarker&>(old).container_ != container_;
  }

 private:
  StateScopeContainer* container_;
};

class StateScopeState final : public ViewState<StateScope> {
 public:
  void initState() override {
    StateScopeContainer* parent = nullptr;
    if (auto* m = context().read<StateScopeMarker>()) parent = m->container();
    container_ = std::make_unique<StateScopeContainer>(view().args().overrides, parent);
  }
  ViewPtr build(BuildContext&) override { return std::make_shared<StateScopeMarker>(container_.get(), view().args().child); }

 private:
  std::unique_ptr<StateScopeContainer> container_;
};

}  // namespace

std::unique_ptr<State> StateScope::createState() const { return std::make_unique<StateScopeState>(); }

StateScopeContainer& StateScope::containerOf(const BuildContext& context) {
  auto* m = context.read<StateScopeMarker>();
  if (!m) throw std::logic_error("no StateScope above this view");
  return *m->container();
}

}  // namespace corvane::ui
