#include "ui/gestures/file_drop.h"

#include <utility>

namespace corvane::ui {

std::optional<FileDropDispatcher::Target> FileDropDispatcher::targetAt(Offset position) const {
  std::vector<RenderBox*> boxes;
  if (RenderBox* r = root_ ? root_() : nullptr) r->hitTest(boxes, position);
  for (RenderBox* b : boxes) {
    auto* t = dynamic_cast<RenderDropTarget*>(b);
    if (t && t->config().enabled) return Target{t, t->serial()};
  }
  return std::nullopt;
}

FileDropDetails FileDropDispatcher::details(const RenderDropTarget& t, const FileDragEvent& e) {
  Rect r = t.globalRect();
  return {e.position, e.position - Offset{r.left, r.top}, e.items};
}

void FileDropDispatcher::leave(const FileDragEvent& e) {
  std::optional<Target> was = std::exchange(current_, std::nullopt);
  if (was && was->live() && was->box->config().onLeave) was->box->config().onLeave(details(*was->box, e));
}

bool FileDropDispatcher::handle(const FileDragEvent& e) {
  if (e.kind == FileDragKind::leave) {
    leave(e);
    return false;
  }
  std::optional<Target> under = targetAt(e.position);
  bool same = under && current_ && under->box == current_->box && under->serial == current_->serial;
  if (!same) leave(e);
  if (!under) return false;
  // Copies: a handler may rebuild the tree and replace the box's handlers.
  RenderDropTarget::Config c = under->box->config();
  FileDropDetails d = details(*under->box, e);
  if (e.kind == FileDragKind::drop) {
    current_.reset();
    if (c.onDrop) c.onDrop(d);
    return true;
  }
  if (!same) {
    current_ = under;
    if (c.onEnter) c.onEnter(d);
  }
  if (c.onOver) c.onOver(d);
  return false;
}

}  // namespace corvane::ui
