#include "app/terminal/pane/pane_drag.h"

#include <stdexcept>
#include <vector>

#include "app/terminal/pane/pane_ghost.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"

namespace corvane {

ValueNotifier<std::optional<PaneDragRef>>& paneDragging() {
  static ValueNotifier<std::optional<PaneDragRef>> value;
  return value;
}

ValueNotifier<std::optional<ui::Offset>>& paneDragPointer() {
  static ValueNotifier<std::optional<ui::Offset>> value;
  return value;
}

PaneDropTargets& paneDropTargets() {
  static PaneDropTargets targets;
  return targets;
}

int PaneDropTargets::add(Target target) {
  const int id = next_++;
  targets_.emplace(id, std::move(target));
  return id;
}

void PaneDropTargets::remove(int id) { targets_.erase(id); }

bool PaneDropTargets::dropAt(ui::Offset at, PaneDragRef ref) {
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    const Target& t = it->second;
    const std::optional<ui::Rect> r = t.rect ? t.rect() : std::nullopt;
    if (!r || !r->contains(at) || !t.accepts || !t.accepts(ref)) continue;
    // The drop may change the targets.
    auto drop = t.drop;
    if (drop) drop(ref);
    return true;
  }
  return false;
}

namespace {

class PaneDragSourceState final : public ui::ViewState<PaneDragSource> {
 public:
  ui::ViewPtr build(ui::BuildContext&) override {
    const auto& a = view().args();
    if (!a.handle) return a.child;
    return ui::make<ui::GestureDetector>({.onPanStart = [this](const ui::DragStartDetails& d) { start(d); },
                                          .onPanUpdate = [this](const ui::DragUpdateDetails& d) { move(d.globalPosition); },
                                          .onPanEnd = [this](const ui::DragEndDetails&) { end(true); },
                                          .onPanCancel = [this] { end(false); },
                                          .behavior = ui::HitTestBehavior::translucent,
                                          .child = a.child});
  }
  void dispose() override { end(false); }

 private:
  void start(const ui::DragStartDetails& d) {
    const auto& a = view().args();
    if (!a.handle || !mounted()) return;
    ref_ = a.handle->ref;
    grab_ = d.localPosition;
    pointer_ = d.globalPosition;
    paneDragging().setValue(ref_);
    paneDragPointer().setValue(pointer_);
    if (!a.ghost) return;
    ui::ViewPtr ghost = a.ghost();
    ghost_ = std::make_shared<ui::OverlayEntry>([this, ghost](ui::BuildContext&) -> ui::ViewPtr {
      return ui::make<ui::Positioned>({.left = pointer_.dx - grab_.dx,
                                       .top = pointer_.dy - grab_.dy,
                                       .child = ui::make<ui::IgnorePointer>({.child = ghost})});
    });
    try {
      ui::Overlay::of(context()).insert(ghost_);
    } catch (const std::logic_error&) {
      ghost_.reset();  // no overlay: the drag goes on without a picture
    }
  }

  void move(ui::Offset global) {
    if (!ref_) return;
    pointer_ = global;
    paneDragPointer().setValue(global);
    if (ghost_) ghost_->markNeedsBuild();
  }

  void end(bool dropped) {
    if (!ref_) return;
    const PaneDragRef ref = *ref_;
    ref_.reset();
    if (ghost_) ghost_->remove();
    ghost_.reset();
    if (dropped) paneDropTargets().dropAt(pointer_, ref);
    paneDragging().setValue(std::nullopt);
    paneDragPointer().setValue(std::nullopt);
  }

  std::optional<PaneDragRef> ref_;
  ui::Offset grab_{}, pointer_{};
  std::shared_ptr<ui::OverlayEntry> ghost_;
};

}  // namespace

std::unique_ptr<ui::State> PaneDragSource::createState() const { return std::make_unique<PaneDragSourceState>(); }

ui::ViewPtr draggablePaneHeader(PaneDragHandle handle, std::string name, ui::ViewPtr header,
                                std::function<ui::ViewPtr()> still) {
  const ui::Size size = handle.size;
  return ui::make<PaneDragSource>(
      {.handle = handle,
       .ghost = [name = std::move(name), size, still = std::move(still)] {
         return ui::make<PaneGhost>({.sessionName = name, .size = size, .header = still ? still() : nullptr});
       },
       .child = std::move(header)});
}

}  // namespace corvane
