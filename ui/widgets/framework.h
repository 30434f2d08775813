// The view tree.
//
// Views are immutable configurations (held as shared pointers to const).
// Each mounted view has an Element that keeps its place in the tree; a
// stateful view's element owns its State. A frame's build phase rebuilds the
// dirty elements, shallowest first: each rebuild compares the new child views
// with the old elements (same type and key: the element is updated, else it
// is replaced) so that states survive. Removed elements are deactivated and,
// unless a global key claims them again within the frame, unmounted at the
// end of the build phase (State::dispose). Render-object views create and
// own the RenderBox they configure; elements hand it to the nearest
// render-object ancestor.
//
// markNeedsBuild() / setState() never build at once: they schedule the
// element for the next frame, also when called from inside a notification.
//
//   class Counter : public StatefulView { std::unique_ptr<State> createState() const override; };
//   class CounterState : public ViewState<Counter> {
//     ViewPtr build(BuildContext& ctx) override { return make<Text>({.data = std::to_string(n)}); }
//   };
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/foundation/change_notifier.h"
#include "ui/foundation/lifetime.h"
#include "ui/rendering/render_box.h"
#include "ui/widgets/key.h"

namespace corvane::ui {

class Element;
class BuildContext;
class BuildOwner;
class InheritedElement;

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(Key key = {}) : key_(std::move(key)) {}
  virtual ~View() = default;
  const Key& key() const { return key_; }
  virtual std::unique_ptr<Element> createElement() const = 0;
  // True when an element showing `a` can be updated to show `b`.
  static bool canUpdate(const View& a, const View& b) { return typeid(a) == typeid(b) && a.key() == b.key(); }

 private:
  Key key_;
};
using ViewPtr = std::shared_ptr<const View>;

// Makes a view from its argument record: make<Padding>({.padding = ..., .child = ...}).
template <class T>
ViewPtr make(typename T::Args args) {
  return std::make_shared<const T>(std::move(args));
}

class State;

// Where a view sits in the tree, as its build sees it.
class BuildContext {
 public:
  virtual ~BuildContext() = default;
  virtual const View& view() const = 0;
  virtual bool mounted() const = 0;
  // The nearest inherited view of type T; this context rebuilds when it changes.
  template <class T>
  const T* dependOn() {
    return static_cast<const T*>(dependOnInheritedOfType(typeid(T)));
  }
  // The nearest inherited view of type T, without a dependency.
  template <class T>
  const T* read() const {
    return static_cast<const T*>(inheritedOfType(typeid(T)));
  }
  template <class S>
  S* findAncestorState() const {
    return static_cast<S*>(ancestorStateWhere([](State& s) { return dynamic_cast<S*>(&s) != nullptr; }));
  }
  // The nearest render box at or below this place, and its laid-out size.
  virtual RenderBox* findRenderObject() const = 0;
  Size size() const {
    RenderBox* b = findRenderObject();
    return b && b->hasSize() ? b->size() : Size{};
  }

 protected:
  virtual const View* dependOnInheritedOfType(const std::type_info& type) = 0;
  virtual const View* inheritedOfType(const std::type_info& type) const = 0;
  virtual State* ancestorStateWhere(const std::function<bool(State&)>& test) const = 0;
};

class Element : public BuildContext {
 public:
  explicit Element(ViewPtr view) : view_(std::move(view)) {}
  ~Element() override;
  const View& view() const override { return *view_; }
  const ViewPtr& viewPtr() const { return view_; }
  Element* parent() const { return parent_; }
  BuildOwner* owner() const { return owner_; }
  int depth() const { return depth_; }
  int slot() const { return slot_; }
  bool mounted() const override { return mounted_; }
  bool active() const { return active_; }
  bool dirty() const { return dirty_; }

  virtual void mount(Element* parent, int slot);
  // Mounts the root of a tree built by `owner`.
  void mountAsRoot(BuildOwner* owner) {
    owner_ = owner;
    mount(nullptr, 0);
  }
  virtual void update(ViewPtr view);
  virtual void updateSlot(int slot) { slot_ = slot; }
  // Leaves the tree (maybe to come back under a global key).
  virtual void deactivate();
  virtual void activate();
  virtual void unmount();
  void markNeedsBuild();
  void rebuild();
  virtual void visitChildren(const std::function<void(Element&)>& fn) const = 0;
  // An inherited view this element depends on changed.
  virtual void didChangeDependencies() { markNeedsBuild(); }

  RenderBox* findRenderObject() const override;
  // Render-object hooks: RenderObjectElements keep the render tree in step.
  virtual void insertRenderObjectChild(RenderBox*, int) {}
  virtual void removeRenderObjectChild(RenderBox*) {}
  virtual void attachRenderObject(int slot);
  virtual void detachRenderObject();
  // Gives up ownership of a child that a global key moves elsewhere.
  virtual std::unique_ptr<Element> detachChild(Element& child) = 0;
  virtual State* stateOrNull() const { return nullptr; }
  virtual std::string debugName() const;
  // Hands what a build of this element threw to its owner's build-failure
  // handler, naming this element's view.
  void reportBuildFailure(const std::exception& e);
  // Where lookups of inherited views and ancestor states go on from here
  // (the parent, unless the element lends its subtree another place's scopes).
  virtual Element* lookupParent() const { return parent_; }

 protected:
  virtual void performRebuild() {}
  // Rebuilds now (an update from the parent).
  void forceRebuild() {
    dirty_ = true;
    rebuild();
  }
  std::unique_ptr<Element> updateChild(std::unique_ptr<Element> child, const ViewPtr& view, int slot);
  std::vector<std::unique_ptr<Element>> updateChildren(std::vector<std::unique_ptr<Element>> old,
                                                       std::span<const ViewPtr> views);
  void deactivateChild(std::unique_ptr<Element> child);
  const View* dependOnInheritedOfType(const std::type_info& type) override;
  const View* inheritedOfType(const std::type_info& type) const override;
  State* ancestorStateWhere(const std::function<bool(State&)>& test) const override;

  ViewPtr view_;

 private:
  friend class BuildOwner;
  friend class InheritedElement;
  friend class RenderObjectElement;
  friend class ParentDataView;
  std::unique_ptr<Element> inflate(const ViewPtr& view, int slot);
  void setDepthFrom(Element* parent);
  void dropDependencies();

  Element* parent_ = nullptr;
  BuildOwner* owner_ = nullptr;
  int depth_ = 0;
  int slot_ = 0;
  bool mounted_ = false;
  bool active_ = false;
  bool dirty_ = true;
  bool inDirtyList_ = false;
  bool rebuilding_ = false;
  bool requestedAgain_ = false;
  // What kind of element this is, for the walks up the tree (cheaper than
  // a dynamic_cast per ancestor).
  bool isInherited_ = false;
  bool isRenderObject_ = false;
  bool isParentData_ = false;  // its view is a ParentDataView
  std::set<InheritedElement*> dependencies_;
};

// What a view's build threw. The failing view builds nothing; the frame goes on.
struct BuildFailure {
  std::string view;  // the failing view's type name
  std::string message;
};

// Runs the build phase and keeps the elements that left the tree until its end.
class BuildOwner {
 public:
  BuildOwner() = default;
  BuildOwner(const BuildOwner&) = delete;
  BuildOwner& operator=(const BuildOwner&) = delete;
  ~BuildOwner();
  // Called when the first element becomes dirty since the last build.
  std::function<void()> onBuildScheduled;
  void scheduleBuildFor(Element* e);
  // Rebuilds every dirty element, shallowest first, also ones dirtied meanwhile.
  void buildScope();
  // Unmounts the elements deactivated during the build.
  void finalizeTree();
  bool building() const { return building_; }
  // Told each failure thrown by a build method, once. Unset: the failure is
  // written to standard error.
  std::function<void(const BuildFailure&)> onBuildFailure;
  void reportBuildFailure(const BuildFailure& failure);

 private:
  friend class Element;
  void addInactive(std::unique_ptr<Element> e);
  std::unique_ptr<Element> takeInactive(Element* e);
  void forgetDirty(Element* e);

  std::vector<Element*> dirty_;
  std::vector<std::unique_ptr<Element>> inactive_;
  bool building_ = false;
  bool scheduled_ = false;
};

// An element with one built child.
class ComponentElement : public Element {
 public:
  using Element::Element;
  void mount(Element* parent, int slot) override;
  void visitChildren(const std::function<void(Element&)>& fn) const override {
    if (child_) fn(*child_);
  }
  std::unique_ptr<Element> detachChild(Element& child) override;
  void attachRenderObject(int slot) override;
  void detachRenderObject() override;
  void updateSlot(int slot) override;
  RenderBox* findRenderObjectBelow() const;

 protected:
  virtual ViewPtr build() = 0;
  void performRebuild() override;
  std::unique_ptr<Element> child_;

 private:
  bool built_ = false;  // the first build's box is seen by the render parent's own sync
};

class StatelessView : public View {
 public:
  using View::View;
  virtual ViewPtr build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulView : public View {
 public:
  using View::View;
  virtual std::unique_ptr<State> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

class StatefulElement;

// The mutable half of a stateful view, kept while its element lives.
class State {
 public:
  virtual ~State() = default;
  // True from before initState until dispose.
  bool mounted() const { return element_ != nullptr; }
  BuildContext& context() const;
  // Runs `fn` and schedules a rebuild (ignored once disposed).
  void setState(const std::function<void()>& fn = {});
  const View& viewBase() const { return *view_; }

  virtual void initState() {}
  // After initState, and whenever an inherited view it depends on changes.
  virtual void didChangeDependencies() {}
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void dispose() {}
  virtual ViewPtr build(BuildContext& context) = 0;
  // Timers, subscriptions, awaited futures and callbacks of this state go
  // through it (lifetime.h); the framework ends it just before dispose().
  Lifetime& lifetime() { return lifetime_; }

 private:
  friend class StatefulElement;
  // After the element took a new view; ViewState hands it on typed.
  virtual void didUpdateView(const View& /*oldView*/) {}
  StatefulElement* element_ = nullptr;
  ViewPtr view_;
  Lifetime lifetime_;
};

// A State that knows its view's type.
template <class V>
class ViewState : public State {
 public:
  const V& view() const { return static_cast<const V&>(viewBase()); }
  // After a view of the same type and key replaced `old`; view() is the new one.
  virtual void didUpdate(const V& /*old*/) {}

 private:
  void didUpdateView(const View& old) final { didUpdate(static_cast<const V&>(old)); }
};

class StatefulElement final : public ComponentElement {
 public:
  explicit StatefulElement(ViewPtr v);
  ~StatefulElement() override;
  void mount(Element* parent, int slot) override;
  void update(ViewPtr view) override;
  void deactivate() override;
  void activate() override;
  void unmount() override;
  void didChangeDependencies() override;
  State* stateOrNull() const override { return state_.get(); }
  State& state() const { return *state_; }

 protected:
  ViewPtr build() override;

 private:
  std::unique_ptr<State> state_;
  bool dependenciesChanged_ = false;
};

// A view whose descendants can look it up (dependOn / read).
class InheritedView : public View {
 public:
  InheritedView(ViewPtr child, Key key = {}) : View(std::move(key)), child_(std::move(child)) {}
  const ViewPtr& child() const { return child_; }
  // True when dependents must rebuild after an update from `old`.
  virtual bool updateShouldNotify(const InheritedView& old) const = 0;
  std::unique_ptr<Element> createElement() const override;

 private:
  ViewPtr child_;
};

class InheritedElement : public ComponentElement {
 public:
  explicit InheritedElement(ViewPtr view) : ComponentElement(std::move(view)) { isInherited_ = true; }
  ~InheritedElement() override;
  void update(ViewPtr view) override;
  void unmount() override;
  void addDependent(Element* e) { dependents_.insert(e); }
  void removeDependent(Element* e) { dependents_.erase(e); }
  void notifyDependents();

 protected:
  ViewPtr build() override { return static_cast<const InheritedView&>(*view_).child(); }

 private:
  std::set<Element*> dependents_;
};

// An inherited view whose dependents rebuild whenever `notifier` notifies.
class InheritedNotifier : public InheritedView {
 public:
  InheritedNotifier(ChangeNotifier* notifier, ViewPtr child, Key key = {})
      : InheritedView(std::move(child), std::move(key)), notifier_(notifier) {}
  ChangeNotifier* notifier() const { return notifier_; }
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const InheritedNotifier&>(old).notifier_ != notifier_;
  }
  std::unique_ptr<Element> createElement() const override;

 private:
  ChangeNotifier* notifier_;
};

// Puts data on its child's render box for the parent's layout (flex, position).
class ParentDataView : public View {
 public:
  ParentDataView(ViewPtr child, Key key = {}) : View(std::move(key)), child_(std::move(child)) {}
  const ViewPtr& child() const { return child_; }
  // Writes the data; marks the parent for layout when it changed.
  virtual void applyParentData(RenderBox& box) const = 0;
  std::unique_ptr<Element> createElement() const override;

 private:
  ViewPtr child_;
};

// Views that configure a render box.
class RenderObjectView : public View {
 public:
  using View::View;
  virtual std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const = 0;
  virtual void updateRenderObject(BuildContext&, RenderBox&) const {}
  // Its children (none, one or many).
  virtual std::vector<ViewPtr> childViews() const { return {}; }
  // The same without a copy, where the view holds them as they are; none:
  // ask childViews().
  virtual std::optional<std::span<const ViewPtr>> heldChildViews() const { return std::nullopt; }
  virtual bool multiChild() const { return false; }
  std::unique_ptr<Element> createElement() const override;
};

class RenderObjectElement : public Element {
 public:
  explicit RenderObjectElement(ViewPtr view) : Element(std::move(view)) { isRenderObject_ = true; }
  void mount(Element* parent, int slot) override;
  void update(ViewPtr view) override;
  void unmount() override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  std::unique_ptr<Element> detachChild(Element& child) override;
  void attachRenderObject(int slot) override;
  void detachRenderObject() override;
  void insertRenderObjectChild(RenderBox* child, int slot) override;
  void removeRenderObjectChild(RenderBox* child) override;
  RenderBox* renderObject() const { return render_.get(); }
  void applyParentDataFromAncestors();

 protected:
  void performRebuild() override;
  // The child views to show now (the view's own, unless built otherwise);
  // `made` keeps them when they are made for the call.
  virtual std::span<const ViewPtr> childViewsNow(std::vector<ViewPtr>& made) const;
  void updateChildViews();

 private:
  void syncRenderChildren();
  std::unique_ptr<RenderBox> render_;
  std::vector<std::unique_ptr<Element>> children_;
  Element* renderParent_ = nullptr;
  bool updatingChildren_ = false;
};

// The root of the tree: puts the render tree under the window's render view.
class RootView final : public View {
 public:
  RootView(ViewPtr child, RenderBox* target) : child_(std::move(child)), target_(target) {}
  const ViewPtr& child() const { return child_; }
  RenderBox* target() const { return target_; }
  std::unique_ptr<Element> createElement() const override;

 private:
  ViewPtr child_;
  RenderBox* target_;
};

}  // namespace corvane::ui
