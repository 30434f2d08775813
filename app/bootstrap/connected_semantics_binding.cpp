#include "app/bootstrap/connected_semantics_binding.h"

#include <algorithm>
#include <vector>

#include "app/logging/app_log.h"

namespace corvane {

using ui::SemanticsNode;
using ui::SemanticsNodeUpdate;
using ui::SemanticsUpdateBuilder;

namespace {

class ConnectedSemanticsUpdateBuilder final : public SemanticsUpdateBuilder {
 public:
  ConnectedSemanticsUpdateBuilder(std::unique_ptr<SemanticsUpdateBuilder> engine, std::set<int32_t> connected,
                                  ConnectedSemanticsBinding::Memory& memory, std::function<void(int32_t)> warn)
      : engine_(std::move(engine)), connected_(std::move(connected)), memory_(memory), warn_(std::move(warn)) {}

  void updateNode(const SemanticsNodeUpdate& node) override {
    if (!connected_.count(node.id)) warn_(node.id);
    updated_.push_back(node.id);
    // The record keeps its own copy; later changes by the caller do not reach it.
    auto copy = std::make_shared<const SemanticsNodeUpdate>(node);
    ConnectedSemanticsBinding::NodeRecord record;
    record.actions = std::set<int32_t>(node.additionalActions.begin(), node.additionalActions.end());
    record.write = [copy](SemanticsUpdateBuilder& b, const std::set<int32_t>& allowed) {
      auto keep = [&](const std::vector<int32_t>& ids) {
        if (std::all_of(ids.begin(), ids.end(), [&](int32_t id) { return allowed.count(id) != 0; })) return ids;
        std::vector<int32_t> out;
        for (int32_t id : ids) {
          if (allowed.count(id)) out.push_back(id);
        }
        return out;
      };
      SemanticsNodeUpdate u = *copy;
      u.childrenInTraversalOrder = keep(copy->childrenInTraversalOrder);
      u.childrenInHitTestOrder = keep(copy->childrenInHitTestOrder);
      u.identifier.clear();
      u.headingLevel = 0;
      u.controlsNodes.reset();
      b.updateNode(u);
    };
    memory_.records[node.id] = std::move(record);
  }

  void updateCustomAction(int32_t id, const std::optional<std::string>& label, const std::optional<std::string>& hint,
                          int32_t overrideId) override {
    memory_.actionWriters[id] = [id, label, hint, overrideId](SemanticsUpdateBuilder& b) {
      b.updateCustomAction(id, label.value_or(""), hint.value_or(""), overrideId);
    };
    engine_->updateCustomAction(id, label.value_or(""), hint.value_or(""), overrideId);
    written_.insert(id);
  }

  ui::SemanticsUpdate build() override {
    std::vector<int32_t> toSend = updated_;
    for (int32_t id : connected_) {
      if (!memory_.sentIds.count(id)) toSend.push_back(id);
    }
    std::set<int32_t> named;
    for (const auto& [id, r] : memory_.records) named.insert(r.actions.begin(), r.actions.end());
    std::erase_if(memory_.actionWriters, [&](const auto& kv) { return !named.count(kv.first); });
    std::set<int32_t> sentNow;
    for (int32_t id : toSend) {
      auto rec = memory_.records.find(id);
      if (!connected_.count(id) || rec == memory_.records.end()) continue;
      if (!sentNow.insert(id).second) continue;  // an updated node that was also unsent
      for (int32_t a : rec->second.actions) {
        if (!written_.insert(a).second) continue;
        auto w = memory_.actionWriters.find(a);
        if (w != memory_.actionWriters.end()) w->second(*engine_);
      }
      rec->second.write(*engine_, connected_);
    }
    memory_.sentIds = connected_;
    return engine_->build();
  }

 private:
  std::unique_ptr<SemanticsUpdateBuilder> engine_;
  std::set<int32_t> connected_;
  ConnectedSemanticsBinding::Memory& memory_;
  std::function<void(int32_t)> warn_;
  std::vector<int32_t> updated_;
  std::set<int32_t> written_;
};

ui::SemanticsOwner* semanticsOf(ui::RenderView& view) {
  ui::PipelineOwner* owner = view.owner();
  ui::SemanticsOwner* s = owner ? owner->semanticsOwner() : nullptr;
  return s && s->rootNode() ? s : nullptr;
}

}  // namespace

void ConnectedSemanticsBinding::warnDisconnected(int32_t id) {
  if (warned_) return;
  warned_ = true;
  appLog().warn("accessibility", "Filtered disconnected semantics node " + std::to_string(id) + " before the native update");
}

void ConnectedSemanticsBinding::collect(std::set<int32_t>& connected, std::set<int32_t>& present) {
  for (ui::RenderView* view : renderViews()) {
    ui::SemanticsOwner* owner = semanticsOf(*view);
    if (!owner) continue;
    const SemanticsNode* root = owner->rootNode();
    std::map<std::string, std::vector<const SemanticsNode*>> overlays;
    // Walk every child of every node, in order.
    std::function<void(const SemanticsNode*)> walk = [&](const SemanticsNode* n) {
      present.insert(n->id());
      if (n->traversalChildIdentifier() && !n->traversalParentIdentifier()) {
        overlays[*n->traversalChildIdentifier()].push_back(n);
      }
      for (const SemanticsNode* c : n->children()) walk(c);
    };
    walk(root);
    std::set<int32_t> visited;
    std::function<void(const SemanticsNode*)> visit = [&](const SemanticsNode* n) {
      if (!visited.insert(n->id()).second) return;
      connected.insert(n->id());
      if (!n->mergeAllDescendantsIntoThisNode()) {
        for (const SemanticsNode* c : n->children()) {
          if (!c->traversalChildIdentifier() || n->traversalParentIdentifier()) visit(c);
        }
      }
      if (n->traversalParentIdentifier()) {
        auto it = overlays.find(*n->traversalParentIdentifier());
        if (it != overlays.end()) {
          for (const SemanticsNode* o : it->second) {
            if (o->attached()) visit(o);
          }
        }
      }
    };
    visit(root);
  }
}

std::unique_ptr<SemanticsUpdateBuilder> ConnectedSemanticsBinding::createSemanticsUpdateBuilder() {
  std::unique_ptr<SemanticsUpdateBuilder> engine = ui::ViewBinding::createSemanticsUpdateBuilder();
  std::set<int32_t> connected, present;
  collect(connected, present);
  std::erase_if(memory_.records, [&](const auto& kv) { return !present.count(kv.first); });
  return std::make_unique<ConnectedSemanticsUpdateBuilder>(std::move(engine), std::move(connected), memory_,
                                                           [this](int32_t id) { warnDisconnected(id); });
}

void ConnectedSemanticsBinding::initInstances() {
  if (initialized()) return;
  ui::ViewBinding::initInstances();
  auto before = platform().onSemanticsEnabledChanged;
  platform().onSemanticsEnabledChanged = [this, before] {
    bool enabled = platform().semanticsEnabled();
    if (enabled) memory_.sentIds.clear();
    if (before) before();
    if (enabled && !resend_) {
      resend_ = true;
      addPostFrameCallback([this] { resendAfterFrame(); });
      scheduleFrame();
    }
  };
}

void ConnectedSemanticsBinding::resendAfterFrame() {
  resend_ = false;
  if (!platform().semanticsEnabled()) return;
  std::vector<ui::RenderView*> withRoot;
  for (ui::RenderView* v : renderViews()) {
    if (semanticsOf(*v)) withRoot.push_back(v);
  }
  if (withRoot.size() != 1) return;
  memory_.sentIds.clear();
  std::unique_ptr<SemanticsUpdateBuilder> b = createSemanticsUpdateBuilder();
  withRoot.front()->updateSemantics(b->build());
}

}  // namespace corvane
