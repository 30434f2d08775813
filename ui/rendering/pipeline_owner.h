// Runs the render half of a frame for one view: layout from the root, paint
// into a recorded scene, then the semantics tree and its update. It also
// collects layout diagnostics (overflows) for tests to assert on.
//
// Paint records again only the layers of dirty repaint boundaries (the
// root is one); the scene is the root's layer, which holds the others by
// reference. Which layers a frame recorded, and which window areas look
// different since the last frame, can be read after it.
//
//   owner.flushLayout(); owner.flushPaint(); owner.flushSemantics();
//   EXPECT_TRUE(owner.diagnostics().empty());
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ui/painting/recording_canvas.h"
#include "ui/rendering/render_box.h"

namespace corvane::ui {

class RenderView;

class PipelineOwner {
 public:
  PipelineOwner() = default;
  PipelineOwner(const PipelineOwner&) = delete;
  PipelineOwner& operator=(const PipelineOwner&) = delete;
  ~PipelineOwner();

  void setRootNode(RenderView* root);
  RenderView* rootNode() const { return root_; }

  // Called when something needs a new frame.
  std::function<void()> onNeedVisualUpdate;
  // Makes the builder each semantics update is written to.
  std::function<std::unique_ptr<SemanticsUpdateBuilder>()> createSemanticsUpdateBuilder;

  void requestVisualUpdate() {
    if (onNeedVisualUpdate) onNeedVisualUpdate();
  }
  void requestSemantics() { needsSemantics_ = true; }
  // A repaint boundary whose layer must be recorded again.
  void addDirtyLayer(RenderBox* boundary) { dirtyLayers_.push_back(boundary); }
  bool needsPaint() const { return !dirtyLayers_.empty(); }
  void noteRepainted(RenderBox* boundary) { repainted_.push_back(boundary); }
  // A boundary that leaves the tree is no longer dirty or reported.
  void forgetLayer(RenderBox* boundary) {
    std::erase(dirtyLayers_, boundary);
    std::erase(repainted_, boundary);
  }

  void flushLayout();
  // Records the dirty layers again; true when any was.
  bool flushPaint();
  // The boundaries whose layers the last flushPaint recorded, in order.
  const std::vector<RenderBox*>& repaintedLayers() const { return repainted_; }
  // The window areas (root coordinates) that look different since the last
  // call, for a backend that keeps its previous picture: where a layer was
  // recorded again, moved, appeared or went away.
  std::vector<Rect> takeDamage();
  // Rebuilds the semantics tree (when enabled) and sends what changed.
  void flushSemantics();

  // Accessibility on: a fresh semantics owner whose first update holds every node.
  void setSemanticsEnabled(bool enabled);
  SemanticsOwner* semanticsOwner() const { return semantics_.get(); }

  void addDiagnostic(LayoutDiagnostic d) { diagnostics_.push_back(std::move(d)); }
  const std::vector<LayoutDiagnostic>& diagnostics() const { return diagnostics_; }
  void clearDiagnostics() { diagnostics_.clear(); }

  // Lets a layout callback change the render tree while layout runs.
  void invokeLayoutCallback(const std::function<void()>& fn) { fn(); }

 private:
  struct ComposedLayer {
    uint64_t version = 0;
    Rect bounds{};
    bool seen = false;
  };
  void compose(const RecordingCanvas& layer, const Transform2D& t, std::vector<Rect>& damage);

  RenderView* root_ = nullptr;
  std::vector<RenderBox*> dirtyLayers_;
  std::vector<RenderBox*> repainted_;
  std::map<const RecordingCanvas*, ComposedLayer> composed_;
  bool needsSemantics_ = true;
  std::unique_ptr<SemanticsOwner> semantics_;
  struct SentNode {
    SemanticsNodeUpdate data;
    std::optional<std::string> traversalParent, traversalChild;
    bool mergeAll = false;
    bool operator==(const SentNode&) const = default;
  };
  std::map<int32_t, SentNode> sent_;
  std::set<int32_t> sentActions_;
  std::vector<LayoutDiagnostic> diagnostics_;
};

// The root of a render tree: the window's surface.
class RenderView final : public RenderBox {
 public:
  explicit RenderView(Size size);
  void setConfiguration(Size size);
  Size configuredSize() const { return size_; }
  // The last painted scene: the root's layer.
  const RecordingCanvas& scene() const { return *layer(); }
  // Where semantics updates go (the platform view); tests record them.
  std::function<void(SemanticsUpdate)> onSemanticsUpdate;
  void updateSemantics(SemanticsUpdate update) {
    if (onSemanticsUpdate) onSemanticsUpdate(std::move(update));
  }
  void describeSemantics(SemanticsProperties& p) const override { p.container = true; }
  std::string debugName() const override { return "RenderView"; }

 protected:
  void performLayout() override;

 private:
  Size size_;
};

}  // namespace corvane::ui
