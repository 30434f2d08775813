// Takes files dragged in from the desktop: tells when a drag enters, moves
// over and leaves the view, and hands over the dropped items with where
// they were dropped. A disabled target takes nothing.
//
//   make<DropTarget>({.enabled = acceptsInput,
//                     .onDragEntered = [&](auto&) { setDragging(true); },
//                     .onDragExited = [&](auto&) { setDragging(false); },
//                     .onDragDone = [&](const FileDropDetails& d) { deliver(d.items); },
//                     .child = pane});
#pragma once

#include "ui/gestures/file_drop.h"
#include "ui/widgets/basic.h"

namespace corvane::ui {

struct DropTargetArgs {
  bool enabled = true;
  RenderDropTarget::Handler onDragEntered{}, onDragUpdated{}, onDragExited{}, onDragDone{};
  ViewPtr child{};
  Key key{};
};

class DropTarget final : public RenderBoxView<DropTargetArgs, RenderDropTarget> {
 public:
  using Handler = RenderDropTarget::Handler;
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderDropTarget& box) const override {
    box.configure({a.enabled, a.onDragEntered, a.onDragUpdated, a.onDragExited, a.onDragDone});
  }
};

}  // namespace corvane::ui
