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

class DropTarget final : public SingleChildView {
 public:
  using Handler = RenderDropTarget::Handler;
  struct Args {
    bool enabled = true;
    Handler onDragEntered{}, onDragUpdated{}, onDragExited{}, onDragDone{};
    ViewPtr child{};
    Key key{};
  };
  explicit DropTarget(Args a) : SingleChildView(a.child, a.key), a_(std::move(a)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override { return std::make_unique<RenderDropTarget>(config()); }
  void updateRenderObject(BuildContext&, RenderBox& b) const override { static_cast<RenderDropTarget&>(b).configure(config()); }

 private:
  RenderDropTarget::Config config() const {
    return {a_.enabled, a_.onDragEntered, a_.onDragUpdated, a_.onDragExited, a_.onDragDone};
  }
  Args a_;
};

}  // namespace corvane::ui
