// Dragging a pane by its header: the process-wide drag signals, the drop
// targets a drag can land on, and the drag source that wraps a header.
//
//   make<PaneDragSource>({.handle = PaneDragHandle{{paneId}, size}, .ghost = ghostOf, .child = header});
//   int id = paneDropTargets().add({.rect = rectOf, .accepts = accepts, .drop = drop});
//
// A drag sets `paneDragging` when it starts and `paneDragPointer` on every
// move (global coordinates); at its end it drops on the target under the
// pointer, then both go back to none. UI loop only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/foundation/change_notifier.h"
#include "ui/painting/geometry.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct PaneDragRef {
  int paneId = 0;
  bool operator==(const PaneDragRef&) const = default;
};

// What the pane content hands its header: the pane and its size then.
struct PaneDragHandle {
  PaneDragRef ref{};
  ui::Size size{};
  bool operator==(const PaneDragHandle&) const = default;
};

ValueNotifier<std::optional<PaneDragRef>>& paneDragging();
ValueNotifier<std::optional<ui::Offset>>& paneDragPointer();

// The places a pane drag may be dropped on.
class PaneDropTargets {
 public:
  struct Target {
    std::function<std::optional<ui::Rect>()> rect{};  // global; none: not laid out
    std::function<bool(PaneDragRef)> accepts{};
    std::function<void(PaneDragRef)> drop{};
  };
  int add(Target target);
  void remove(int id);
  // Drops on the last added target under `at` that accepts `ref`; false
  // when none did.
  bool dropAt(ui::Offset at, PaneDragRef ref);
  bool empty() const { return targets_.empty(); }

 private:
  std::map<int, Target> targets_;
  int next_ = 1;
};

PaneDropTargets& paneDropTargets();

class PaneDragSource final : public ui::StatefulView {
 public:
  struct Args {
    std::optional<PaneDragHandle> handle{};  // none: the child alone
    // The picture under the pointer (see-through by itself).
    std::function<ui::ViewPtr()> ghost{};
    ui::ViewPtr child{};
    ui::Key key{"pane-drag-source"};
  };
  explicit PaneDragSource(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// `header` wrapped to drag the pane; the ghost shows `still` (the same
// header, not draggable itself) under `name`.
ui::ViewPtr draggablePaneHeader(PaneDragHandle handle, std::string name, ui::ViewPtr header,
                                std::function<ui::ViewPtr()> still);

}  // namespace corvane
