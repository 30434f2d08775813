#include "ui/widgets/framework.h"

#include <algorithm>
#include <cstdio>
#include <cxxabi.h>

namespace corvane::ui {

State* GlobalKey::currentStateBase() const { return data_->element ? data_->element->stateOrNull() : nullptr; }

// ---- Element ----

Element::~Element() {
  if (inDirtyList_ && owner_) owner_->forgetDirty(this);
  if (view_ && view_->key().isGlobal() && view_->key().global()->element == this) view_->key().global()->element = nullptr;
}

std::string Element::debugName() const {
  int status = 0;
  const char* mangled = typeid(*view_).name();
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string n = status == 0 && d ? d.get() : mangled;
  auto pos = n.rfind("::");
  return pos == std::string::npos ? n : n.substr(pos + 2);
}

void Element::reportBuildFailure(const std::exception& e) {
  if (owner_) owner_->reportBuildFailure({debugName(), e.what()});
}

void Element::setDepthFrom(Element* parent) {
  depth_ = parent ? parent->depth_ + 1 : 0;
  visitChildren([this](Element& c) { c.setDepthFrom(this); });
}

void Element::mount(Element* parent, int slot) {
  parent_ = parent;
  slot_ = slot;
  depth_ = parent ? parent->depth_ + 1 : 0;
  if (parent) owner_ = parent->owner_;
  mounted_ = true;
  active_ = true;
  if (view_->key().isGlobal()) view_->key().global()->element = this;
}

void Element::update(ViewPtr view) { view_ = std::move(view); }

void Element::dropDependencies() {
  for (InheritedElement* d : dependencies_) d->removeDependent(this);
  dependencies_.clear();
}

void Element::deactivate() {
  bool hadDependencies = !dependencies_.empty();
  dropDependencies();
  active_ = false;
  if (hadDependencies) dirty_ = true;  // rebuild with the new ancestors if it comes back
  visitChildren([](Element& c) { c.deactivate(); });
}

void Element::activate() {
  active_ = true;
  visitChildren([](Element& c) { c.activate(); });
  if (dirty_) {
    dirty_ = false;
    markNeedsBuild();
  }
}

void Element::unmount() {
  visitChildren([](Element& c) { c.unmount(); });
  dropDependencies();
  if (inDirtyList_ && owner_) owner_->forgetDirty(this);
  if (view_->key().isGlobal() && view_->key().global()->element == this) view_->key().global()->element = nullptr;
  mounted_ = false;
  active_ = false;
}

void Element::markNeedsBuild() {
  if (rebuilding_) {
    // Asked from inside its own build (a descendant inserting an overlay
    // entry, say): build again once this build is done.
    requestedAgain_ = true;
    return;
  }
  if (!active_ || dirty_) {
    if (active_ && dirty_ && !inDirtyList_ && owner_) owner_->scheduleBuildFor(this);
    return;
  }
  dirty_ = true;
  if (owner_) owner_->scheduleBuildFor(this);
}

void Element::rebuild() {
  if (!active_ || !dirty_) return;
  rebuilding_ = true;
  performRebuild();
  rebuilding_ = false;
  dirty_ = false;
  if (requestedAgain_) {
    requestedAgain_ = false;
    markNeedsBuild();
  }
}

RenderBox* Element::findRenderObject() const {
  RenderBox* found = nullptr;
  const Element* e = this;
  while (e && !found) {
    if (e->isRenderObject_) return static_cast<const RenderObjectElement*>(e)->renderObject();
    const Element* next = nullptr;
    e->visitChildren([&next](Element& c) {
      if (!next) next = &c;
    });
    e = next;
  }
  return found;
}

void Element::attachRenderObject(int slot) { slot_ = slot; }
void Element::detachRenderObject() {}

const View* Element::dependOnInheritedOfType(const std::type_info& type) {
  for (Element* e = lookupParent(); e; e = e->lookupParent()) {
    if (auto* ie = e->isInherited_ ? static_cast<InheritedElement*>(e) : nullptr; ie && typeid(ie->view()) == type) {
      dependencies_.insert(ie);
      ie->addDependent(this);
      return &ie->view();
    }
  }
  return nullptr;
}

const View* Element::inheritedOfType(const std::type_info& type) const {
  for (Element* e = lookupParent(); e; e = e->lookupParent()) {
    if (e->isInherited_ && typeid(e->view()) == type) return &e->view();
  }
  return nullptr;
}

State* Element::ancestorStateWhere(const std::function<bool(State&)>& test) const {
  for (Element* e = lookupParent(); e; e = e->lookupParent()) {
    if (State* s = e->stateOrNull(); s && test(*s)) return s;
  }
  return nullptr;
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
  if (!child) return;
  child->detachRenderObject();
  child->deactivate();
  if (owner_) {
    owner_->addInactive(std::move(child));
  } else {
    child->unmount();
  }
}

std::unique_ptr<Element> Element::inflate(const ViewPtr& view, int slot) {
  if (view->key().isGlobal()) {
    if (Element* existing = view->key().global()->element) {
      std::unique_ptr<Element> taken = owner_ ? owner_->takeInactive(existing) : nullptr;
      if (!taken && existing->parent_ && existing->active_) {
        taken = existing->parent_->detachChild(*existing);
        if (taken) {
          taken->detachRenderObject();
          taken->deactivate();
        }
      }
      if (taken) {
        taken->parent_ = this;
        taken->owner_ = owner_;
        taken->setDepthFrom(this);
        taken->slot_ = slot;
        taken->activate();
        taken->attachRenderObject(slot);
        taken->dirty_ = true;
        taken->update(view);
        taken->dirty_ = false;
        taken->markNeedsBuild();
        return taken;
      }
    }
  }
  std::unique_ptr<Element> e = view->createElement();
  e->owner_ = owner_;
  e->mount(this, slot);
  return e;
}

std::unique_ptr<Element> Element::updateChild(std::unique_ptr<Element> child, const ViewPtr& view, int slot) {
  if (!view) {
    deactivateChild(std::move(child));
    return nullptr;
  }
  if (child) {
    if (child->view_.get() == view.get()) {
      if (child->slot_ != slot) child->updateSlot(slot);
      return child;
    }
    if (View::canUpdate(*child->view_, *view)) {
      if (child->slot_ != slot) child->updateSlot(slot);
      child->update(view);
      return child;
    }
    deactivateChild(std::move(child));
  }
  return inflate(view, slot);
}

std::vector<std::unique_ptr<Element>> Element::updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                              std::span<const ViewPtr> views) {
  std::erase(old, nullptr);
  std::vector<std::unique_ptr<Element>> out(views.size());
  size_t oldTop = 0, newTop = 0;
  size_t oldEnd = old.size(), newEnd = views.size();
  auto matches = [&](size_t o, size_t n) { return views[n] && View::canUpdate(*old[o]->view_, *views[n]); };
  while (oldTop < oldEnd && newTop < newEnd && matches(oldTop, newTop)) {
    out[newTop] = updateChild(std::move(old[oldTop]), views[newTop], int(newTop));
    ++oldTop;
    ++newTop;
  }
  while (oldTop < oldEnd && newTop < newEnd && matches(oldEnd - 1, newEnd - 1)) {
    --oldEnd;
    --newEnd;
  }
  std::map<Key, std::unique_ptr<Element>> keyed;
  for (size_t i = oldTop; i < oldEnd; ++i) {
    const Key& k = old[i]->view_->key();
    if (!k.isNull() && !keyed.count(k)) {
      keyed[k] = std::move(old[i]);
    } else {
      deactivateChild(std::move(old[i]));
    }
  }
  for (size_t n = newTop; n < newEnd; ++n) {
    std::unique_ptr<Element> match;
    if (views[n] && !views[n]->key().isNull()) {
      auto it = keyed.find(views[n]->key());
      if (it != keyed.end() && View::canUpdate(*it->second->view_, *views[n])) {
        match = std::move(it->second);
        keyed.erase(it);
      }
    }
    out[n] = updateChild(std::move(match), views[n], int(n));
  }
  for (auto& [k, e] : keyed) deactivateChild(std::move(e));
  for (size_t o = oldEnd, n = newEnd; o < old.size(); ++o, ++n) {
    out[n] = updateChild(std::move(old[o]), views[n], int(n));
  }
  std::erase(out, nullptr);
  return out;
}

// ---- BuildOwner ----

BuildOwner::~BuildOwner() {
  for (Element* e : dirty_) e->inDirtyList_ = false;
  finalizeTree();
}

void BuildOwner::scheduleBuildFor(Element* e) {
  if (e->inDirtyList_) return;
  e->inDirtyList_ = true;
  dirty_.push_back(e);
  if (!scheduled_ && !building_) {
    scheduled_ = true;
    if (onBuildScheduled) onBuildScheduled();
  } else if (building_ && onBuildScheduled) {
    onBuildScheduled();
  }
}

void BuildOwner::forgetDirty(Element* e) {
  std::erase(dirty_, e);
  e->inDirtyList_ = false;
}

void BuildOwner::buildScope() {
  building_ = true;
  scheduled_ = false;
  size_t guard = 0;
  while (!dirty_.empty()) {
    std::vector<Element*> batch;
    batch.swap(dirty_);
    std::stable_sort(batch.begin(), batch.end(), [](Element* a, Element* b) { return a->depth_ < b->depth_; });
    for (Element* e : batch) e->inDirtyList_ = false;
    // Elements that leave the tree meanwhile stay alive (inactive) until
    // finalizeTree(), and rebuild() skips them.
    for (Element* e : batch) e->rebuild();
    if (++guard > 1000) break;  // a view that dirties itself on every build
  }
  building_ = false;
  if (!dirty_.empty()) {
    scheduled_ = true;
    if (onBuildScheduled) onBuildScheduled();
  }
}

void BuildOwner::addInactive(std::unique_ptr<Element> e) { inactive_.push_back(std::move(e)); }

std::unique_ptr<Element> BuildOwner::takeInactive(Element* e) {
  for (auto it = inactive_.begin(); it != inactive_.end(); ++it) {
    if (it->get() == e) {
      std::unique_ptr<Element> out = std::move(*it);
      inactive_.erase(it);
      return out;
    }
  }
  return nullptr;
}

void BuildOwner::reportBuildFailure(const BuildFailure& failure) {
  if (onBuildFailure) {
    onBuildFailure(failure);
  } else {
    std::fprintf(stderr, "build of %s failed: %s\n", failure.view.c_str(), failure.message.c_str());
  }
}

void BuildOwner::finalizeTree() {
  while (!inactive_.empty()) {
    auto batch = std::move(inactive_);
    inactive_.clear();
    for (auto& e : batch) e->unmount();
  }
}

// ---- ComponentElement ----

void ComponentElement::mount(Element* parent, int slot) {
  Element::mount(parent, slot);
  rebuild();
}

void ComponentElement::performRebuild() {
  ViewPtr built;
  try {
    built = build();
  } catch (const std::exception& e) {
    reportBuildFailure(e);
  }
  RenderBox* before = child_ ? child_->findRenderObject() : nullptr;
  child_ = updateChild(std::move(child_), built, slot());
  // A new box was inserted while child_ was still empty, so the render
  // parent could not see it yet: attach it again now that it can.
  RenderBox* after = child_ ? child_->findRenderObject() : nullptr;
  if (built_ && after && after != before) child_->attachRenderObject(slot());
  built_ = true;
}

std::unique_ptr<Element> ComponentElement::detachChild(Element& child) {
  if (child_.get() != &child) return nullptr;
  return std::move(child_);
}

void ComponentElement::attachRenderObject(int slot) {
  Element::attachRenderObject(slot);
  if (child_) child_->attachRenderObject(slot);
}

void ComponentElement::detachRenderObject() {
  if (child_) child_->detachRenderObject();
}

void ComponentElement::updateSlot(int slot) {
  Element::updateSlot(slot);
  if (child_) child_->updateSlot(slot);
}

namespace {

class StatelessElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    forceRebuild();
  }

 protected:
  ViewPtr build() override { return static_cast<const StatelessView&>(*view_).build(*this); }
};

class InheritedNotifierElement final : public InheritedElement {
 public:
  using InheritedElement::InheritedElement;
  void mount(Element* parent, int slot) override {
    listen();
    InheritedElement::mount(parent, slot);
  }
  void update(ViewPtr v) override {
    sub_.cancel();
    InheritedElement::update(std::move(v));
    listen();
  }
  void unmount() override {
    sub_.cancel();
    InheritedElement::unmount();
  }

 protected:
  void performRebuild() override {
    if (notified_) {
      notified_ = false;
      notifyDependents();
    }
    InheritedElement::performRebuild();
  }

 private:
  void listen() {
    if (ChangeNotifier* n = static_cast<const InheritedNotifier&>(*view_).notifier()) {
      sub_ = ListenerSubscription(*n, [this] {
        notified_ = true;
        markNeedsBuild();
      });
    }
  }
  ListenerSubscription sub_;
  bool notified_ = false;
};

class ParentDataElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    forceRebuild();
    if (RenderBox* b = findRenderObject()) static_cast<const ParentDataView&>(*view_).applyParentData(*b);
  }

 protected:
  ViewPtr build() override { return static_cast<const ParentDataView&>(*view_).child(); }
};

class RootElement final : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, int slot) override {
    Element::mount(parent, slot);
    forceRebuild();
  }
  void update(ViewPtr v) override {
    Element::update(std::move(v));
    forceRebuild();
  }
  void visitChildren(const std::function<void(Element&)>& fn) const override {
    if (child_) fn(*child_);
  }
  std::unique_ptr<Element> detachChild(Element& c) override {
    return child_.get() == &c ? std::move(child_) : nullptr;
  }
  void insertRenderObjectChild(RenderBox* child, int) override { target()->setChild(child); }
  void removeRenderObjectChild(RenderBox* child) override {
    if (target()->child() == child) target()->setChild(nullptr);
  }

 protected:
  void performRebuild() override { child_ = updateChild(std::move(child_), static_cast<const RootView&>(*view_).child(), 0); }

 private:
  RenderBox* target() const { return static_cast<const RootView&>(*view_).target(); }
  std::unique_ptr<Element> child_;
};

}  // namespace

std::unique_ptr<Element> StatelessView::createElement() const {
  return std::make_unique<StatelessElement>(shared_from_this());
}

std::unique_ptr<Element> StatefulView::createElement() const {
  return std::make_unique<StatefulElement>(shared_from_this());
}

std::unique_ptr<Element> InheritedView::createElement() const {
  return std::make_unique<InheritedElement>(shared_from_this());
}

std::unique_ptr<Element> InheritedNotifier::createElement() const {
  return std::make_unique<InheritedNotifierElement>(shared_from_this());
}

std::unique_ptr<Element> ParentDataView::createElement() const {
  auto e = std::make_unique<ParentDataElement>(shared_from_this());
  e->isParentData_ = true;
  return e;
}

std::unique_ptr<Element> RenderObjectView::createElement() const {
  return std::make_unique<RenderObjectElement>(shared_from_this());
}

std::unique_ptr<Element> RootView::createElement() const { return std::make_unique<RootElement>(shared_from_this()); }

// ---- State ----

BuildContext& State::context() const { return *element_; }

void State::setState(const std::function<void()>& fn) {
  if (!element_) return;  // a late callback after dispose
  if (fn) fn();
  element_->markNeedsBuild();
}

StatefulElement::StatefulElement(ViewPtr v) : ComponentElement(std::move(v)) {
  state_ = static_cast<const StatefulView&>(*view_).createState();
  state_->view_ = view_;
}

StatefulElement::~StatefulElement() {
  if (state_) state_->element_ = nullptr;
}

void StatefulElement::mount(Element* parent, int slot) {
  Element::mount(parent, slot);
  state_->element_ = this;
  state_->initState();
  state_->didChangeDependencies();
  rebuild();
}

ViewPtr StatefulElement::build() {
  if (dependenciesChanged_) {
    dependenciesChanged_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

void StatefulElement::update(ViewPtr v) {
  ViewPtr old = view_;
  Element::update(v);
  state_->view_ = view_;
  state_->didUpdateView(*old);
  forceRebuild();
}

void StatefulElement::didChangeDependencies() {
  dependenciesChanged_ = true;
  markNeedsBuild();
}

void StatefulElement::deactivate() {
  state_->deactivate();
  ComponentElement::deactivate();
}

void StatefulElement::activate() {
  ComponentElement::activate();
  state_->activate();
  dependenciesChanged_ = true;
  markNeedsBuild();
}

void StatefulElement::unmount() {
  ComponentElement::unmount();
  state_->lifetime_.end();
  state_->dispose();
  state_->element_ = nullptr;
}

// ---- InheritedElement ----

InheritedElement::~InheritedElement() {
  for (Element* d : dependents_) d->dependencies_.erase(this);
}

void InheritedElement::update(ViewPtr v) {
  ViewPtr old = view_;
  Element::update(std::move(v));
  if (static_cast<const InheritedView&>(*view_).updateShouldNotify(static_cast<const InheritedView&>(*old))) {
    notifyDependents();
  }
  forceRebuild();
}

void InheritedElement::notifyDependents() {
  auto copy = dependents_;
  for (Element* d : copy) d->didChangeDependencies();
}

void InheritedElement::unmount() {
  for (Element* d : dependents_) d->dependencies_.erase(this);
  dependents_.clear();
  ComponentElement::unmount();
}

// ---- RenderObjectElement ----

void RenderObjectElement::mount(Element* parent, int slot) {
  Element::mount(parent, slot);
  const auto& v = static_cast<const RenderObjectView&>(*view_);
  render_ = v.createRenderObject(*this);
  attachRenderObject(slot);
  updateChildViews();
  // Built here; nothing to rebuild until the parent updates this view.
  rebuild();
}

void RenderObjectElement::performRebuild() {}

void RenderObjectElement::update(ViewPtr v) {
  Element::update(std::move(v));
  static_cast<const RenderObjectView&>(*view_).updateRenderObject(*this, *render_);
  updateChildViews();
}

std::span<const ViewPtr> RenderObjectElement::childViewsNow(std::vector<ViewPtr>& made) const {
  const auto& v = static_cast<const RenderObjectView&>(*view_);
  if (std::optional<std::span<const ViewPtr>> held = v.heldChildViews()) return *held;
  made = v.childViews();
  return made;
}

void RenderObjectElement::updateChildViews() {
  // The view stays alive while its children are read in place.
  const ViewPtr keep = view_;
  const auto& v = static_cast<const RenderObjectView&>(*keep);
  std::vector<ViewPtr> made;
  const std::span<const ViewPtr> views = childViewsNow(made);
  updatingChildren_ = true;
  if (v.multiChild()) {
    children_ = updateChildren(std::move(children_), views);
  } else {
    std::unique_ptr<Element> old = children_.empty() ? nullptr : std::move(children_.front());
    children_.clear();
    if (auto c = updateChild(std::move(old), views.empty() ? nullptr : views.front(), 0)) children_.push_back(std::move(c));
  }
  updatingChildren_ = false;
  syncRenderChildren();
}

void RenderObjectElement::syncRenderChildren() {
  std::vector<RenderBox*> boxes;
  boxes.reserve(children_.size());
  for (auto& c : children_) {
    if (RenderBox* b = c ? c->findRenderObject() : nullptr) boxes.push_back(b);
  }
  render_->setChildren(std::move(boxes));
}

void RenderObjectElement::unmount() {
  Element::unmount();
  children_.clear();
  render_.reset();
}

void RenderObjectElement::visitChildren(const std::function<void(Element&)>& fn) const {
  for (const auto& c : children_) {
    if (c) fn(*c);
  }
}

std::unique_ptr<Element> RenderObjectElement::detachChild(Element& child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == &child) {
      std::unique_ptr<Element> out = std::move(*it);
      children_.erase(it);
      return out;
    }
  }
  return nullptr;
}

void RenderObjectElement::attachRenderObject(int slot) {
  Element::attachRenderObject(slot);
  renderParent_ = nullptr;
  for (Element* e = parent(); e; e = e->parent()) {
    if (e->isRenderObject_ || !e->parent()) {
      renderParent_ = e;
      break;
    }
  }
  if (renderParent_) renderParent_->insertRenderObjectChild(render_.get(), slot);
  // A new box joins its parent's pipeline while it has no children yet, so
  // linking the finished subtree needs no walk over it.
  if (renderParent_ && renderParent_->isRenderObject_ && render_ && !render_->owner()) {
    const RenderBox* above = static_cast<RenderObjectElement*>(renderParent_)->render_.get();
    if (above && above->owner() && render_->children().empty()) render_->attach(above->owner());
  }
  applyParentDataFromAncestors();
}

void RenderObjectElement::applyParentDataFromAncestors() {
  std::vector<const ParentDataView*> found;
  for (Element* e = parent(); e && e != renderParent_; e = e->parent()) {
    if (e->isParentData_) found.push_back(static_cast<const ParentDataView*>(&e->view()));
  }
  for (auto it = found.rbegin(); it != found.rend(); ++it) (*it)->applyParentData(*render_);
}

void RenderObjectElement::detachRenderObject() {
  if (renderParent_) renderParent_->removeRenderObjectChild(render_.get());
  renderParent_ = nullptr;
}

void RenderObjectElement::insertRenderObjectChild(RenderBox*, int) {
  if (!updatingChildren_) syncRenderChildren();
}

void RenderObjectElement::removeRenderObjectChild(RenderBox* child) {
  if (render_) render_->removeChild(child);
}

}  // namespace corvane::ui
