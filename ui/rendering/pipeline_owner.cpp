#include "ui/rendering/pipeline_owner.h"

#include <algorithm>

namespace corvane::ui {

PipelineOwner::~PipelineOwner() {
  if (root_) root_->detach();
}

void PipelineOwner::setRootNode(RenderView* root) {
  if (root_) root_->detach();
  root_ = root;
  if (root_) {
    root_->attach(this);
    root_->markNeedsLayout();
  }
}

void PipelineOwner::flushLayout() {
  if (!root_) return;
  if (root_->needsLayout()) {
    root_->layout(BoxConstraints::tight(root_->configuredSize()));
    needsSemantics_ = true;
  }
}

bool PipelineOwner::flushPaint() {
  repainted_.clear();
  if (!root_ || dirtyLayers_.empty()) return false;
  std::vector<RenderBox*> dirty = std::move(dirtyLayers_);
  dirtyLayers_.clear();
  // Shallowest first: a parent's recording records its dirty children on
  // the way, and each layer is recorded once.
  std::vector<std::pair<int, RenderBox*>> byDepth;
  for (RenderBox* b : dirty) {
    int depth = 0;
    const RenderBox* r = b;
    for (; r->parent(); r = r->parent()) ++depth;
    if (r == root_ && b->owner() == this) byDepth.push_back({depth, b});
  }
  std::stable_sort(byDepth.begin(), byDepth.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [depth, b] : byDepth) {
    if (b->needsRepaint() && b->isRepaintBoundary()) b->repaintLayer();
  }
  if (repainted_.empty()) return false;
  needsSemantics_ = true;
  return true;
}

void PipelineOwner::compose(const RecordingCanvas& layer, const Transform2D& t, std::vector<Rect>& damage) {
  Rect now = t.applyRect(layer.ownBounds());
  auto [it, fresh] = composed_.try_emplace(&layer);
  ComposedLayer& c = it->second;
  if (fresh || c.version != layer.version() || c.bounds != now) {
    if (!fresh) damage.push_back(c.bounds);
    damage.push_back(now);
  }
  c.version = layer.version();
  c.bounds = now;
  c.seen = true;
  for (const PaintOp* op : layer.pictureOps()) {
    if (op->picture) compose(*op->picture, t * op->transform, damage);
  }
}

std::vector<Rect> PipelineOwner::takeDamage() {
  std::vector<Rect> damage;
  if (!root_ || !root_->layer()) return damage;
  for (auto& [layer, c] : composed_) c.seen = false;
  compose(*root_->layer(), Transform2D{}, damage);
  for (auto it = composed_.begin(); it != composed_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    damage.push_back(it->second.bounds);  // a layer that went away
    it = composed_.erase(it);
  }
  std::erase_if(damage, [](const Rect& r) { return r.isEmpty(); });
  // Many small areas cost more to clip to than their union does to paint.
  if (damage.size() > 16) {
    Rect all = damage.front();
    for (const Rect& r : damage) all = all.expandToInclude(r);
    damage = {all};
  }
  return damage;
}

void PipelineOwner::setSemanticsEnabled(bool enabled) {
  if (enabled == bool(semantics_)) return;
  if (enabled) {
    semantics_ = std::make_unique<SemanticsOwner>();
    needsSemantics_ = true;
  } else {
    semantics_.reset();
  }
  sent_.clear();
  sentActions_.clear();
  requestVisualUpdate();
}

namespace {

struct Fragment {
  RenderBox* box = nullptr;
  SemanticsProperties config;
  Rect rect;  // in root coordinates
  bool node = false;  // must become a node of its own
  std::vector<Fragment> children;
};

struct Compiled {
  std::vector<Fragment> fragments;
  bool blocks = false;
};

void absorb(SemanticsProperties& into, const SemanticsProperties& from) {
  auto join = [](std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!b || b->empty()) return;
    a = a && !a->empty() ? *a + "\n" + *b : *b;
  };
  join(into.label, from.label);
  join(into.hint, from.hint);
  if (!into.value) into.value = from.value;
  if (!into.tooltip) into.tooltip = from.tooltip;
  into.flags |= from.flags;
  for (const auto& [a, fn] : from.actions) into.actions.try_emplace(a, fn);
  for (const auto& ca : from.customActions) into.customActions.push_back(ca);
  into.liveRegion = into.liveRegion || from.liveRegion;
}

Compiled compile(RenderBox& box, bool isRoot) {
  if (box.excludesSemantics()) return {};
  Fragment self;
  self.box = &box;
  box.describeSemantics(self.config);
  std::vector<Fragment> children;
  bool blocks = self.config.blockPrevious;
  bool childBlocked = false;  // reaches up to the nearest node
  for (RenderBox* c : box.children()) {
    Compiled cc = compile(*c, false);
    if (cc.blocks) {
      children.clear();
      childBlocked = true;
    }
    for (Fragment& f : cc.fragments) children.push_back(std::move(f));
  }
  const SemanticsProperties& cfg = self.config;
  self.rect = box.transformTo().applyRect(Rect::fromOffsetSize({}, box.size()));
  bool node = isRoot || cfg.container || cfg.mergeDescendants;
  if (!node && !cfg.annotated()) return {std::move(children), blocks || childBlocked};
  self.node = node || cfg.explicitChildNodes;
  if (isRoot || cfg.explicitChildNodes) {
    self.children = std::move(children);
    return {{std::move(self)}, blocks || (!self.node && childBlocked)};
  }
  // Fragments that are not nodes of their own add to this one.
  for (Fragment& f : children) {
    if (f.node) {
      self.children.push_back(std::move(f));
    } else {
      absorb(self.config, f.config);
      for (Fragment& g : f.children) self.children.push_back(std::move(g));
    }
  }
  return {{std::move(self)}, blocks || (!self.node && childBlocked)};
}

void collectMerged(const Fragment& f, SemanticsProperties& into) {
  for (const Fragment& c : f.children) {
    absorb(into, c.config);
    collectMerged(c, into);
  }
}

SemanticsNode& buildNode(SemanticsOwner& owner, const Fragment& f, Offset parentOrigin, bool isRoot,
                         std::vector<int32_t>& ids) {
  int32_t id = isRoot ? 0 : f.box->semanticsId();
  SemanticsNode& n = owner.obtain(id);
  ids.push_back(id);
  SemanticsProperties cfg = f.config;
  if (cfg.mergeDescendants) collectMerged(f, cfg);
  SemanticsNodeUpdate& d = n.mutableData();
  d = SemanticsNodeUpdate{};
  d.id = id;
  d.rect = f.rect.shift({-parentOrigin.dx, -parentOrigin.dy});
  d.transform = Transform2D::translation(0, 0).toMatrix4();
  d.label = cfg.label.value_or("");
  d.value = cfg.value.value_or("");
  d.hint = cfg.hint.value_or("");
  d.increasedValue = cfg.increasedValue.value_or("");
  d.decreasedValue = cfg.decreasedValue.value_or("");
  d.tooltip = cfg.tooltip.value_or("");
  d.identifier = cfg.identifier.value_or("");
  d.headingLevel = cfg.headingLevel;
  d.flags = cfg.flags | (cfg.liveRegion ? bit(SemanticsFlag::isLiveRegion) : 0);
  n.actionHandlers.clear();
  n.customActionHandlers.clear();
  for (const auto& [a, fn] : cfg.actions) {
    d.actions |= a;
    n.actionHandlers[a] = fn;
  }
  for (const auto& [ca, fn] : cfg.customActions) {
    d.actions |= bit(SemanticsAction::customAction);
    d.additionalActions.push_back(ca.id());
    n.customActionHandlers[ca.id()] = fn;
  }
  n.setMergeAll(cfg.mergeDescendants);
  n.setTraversalIdentifiers(cfg.traversalParentIdentifier, cfg.traversalChildIdentifier);
  std::vector<SemanticsNode*> kids;
  for (const Fragment& c : f.children) kids.push_back(&buildNode(owner, c, f.rect.topLeft(), false, ids));
  n.setChildren(std::move(kids));
  return n;
}

}  // namespace

void PipelineOwner::flushSemantics() {
  if (!root_ || !semantics_ || !needsSemantics_) return;
  needsSemantics_ = false;
  Compiled c = compile(*root_, true);
  std::vector<int32_t> ids;
  if (!c.fragments.empty()) buildNode(*semantics_, c.fragments.front(), {}, true, ids);
  semantics_->retainOnly(ids);
  std::unique_ptr<SemanticsUpdateBuilder> builder =
      createSemanticsUpdateBuilder ? createSemanticsUpdateBuilder() : std::make_unique<EngineSemanticsUpdateBuilder>();
  bool any = false;
  std::map<int32_t, SentNode> now;
  for (const SemanticsNode* n : semantics_->walk()) {
    SentNode sn{n->data(), n->traversalParentIdentifier(), n->traversalChildIdentifier(),
                n->mergeAllDescendantsIntoThisNode()};
    auto it = sent_.find(n->id());
    bool same = it != sent_.end() && it->second == sn;
    now[n->id()] = std::move(sn);
    if (same) continue;
    for (int32_t a : n->data().additionalActions) {
      if (sentActions_.insert(a).second) {
        std::optional<CustomSemanticsAction> ca = CustomSemanticsAction::forId(a);
        builder->updateCustomAction(a, ca ? std::optional(ca->label) : std::nullopt,
                                    ca ? std::optional(ca->hint) : std::nullopt, -1);
      }
    }
    builder->updateNode(n->data());
    any = true;
  }
  sent_ = std::move(now);
  if (any) root_->updateSemantics(builder->build());
}

RenderView::RenderView(Size size) : size_(size) {
  setRepaintBoundary(true);
  repaintLayer();  // an empty scene until the first frame
  markLayerDirty();
}

void RenderView::setConfiguration(Size size) {
  if (size == size_) return;
  size_ = size;
  markNeedsLayout();
}

void RenderView::performLayout() {
  setSize(size_);
  if (RenderBox* c = child()) c->layout(BoxConstraints::tight(size_));
}

}  // namespace corvane::ui
