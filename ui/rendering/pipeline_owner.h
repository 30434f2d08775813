// Runs the render half of a frame for one view: layout from the root, paint
// into a recorded scene, then the semantics tree and its update. It also
// collects layout diagnostics (overflows) for tests to assert on.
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
  void requestPaint() { needsPaint_ = true; }
  void requestSemantics() { needsSemantics_ = true; }
  bool needsPaint() const { return needsPaint_; }

  void flushLayout();
  // Repaints the scene when anything changed; true when it did.
  bool flushPaint();
  // The window areas (root coordinates) painted differently since the last
  // call, for a backend that keeps its previous picture.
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
  RenderView* root_ = nullptr;
  bool needsPaint_ = true;
  bool needsSemantics_ = true;
  bool damaged_ = false;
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
  explicit RenderView(Size size) : size_(size) {}
  void setConfiguration(Size size);
  Size configuredSize() const { return size_; }
  // The last painted scene.
  const RecordingCanvas& scene() const { return scene_; }
  RecordingCanvas& mutableScene() { return scene_; }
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
  RecordingCanvas scene_;
};

}  // namespace corvane::ui
