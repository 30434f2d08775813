// Files dragged in from the desktop: the embedder reports the drag (enter,
// over, leave, drop at a window position, with the dragged items) to the
// dispatcher, which hit-tests the render tree and tells the deepest enabled
// drop target under the pointer when the drag enters, moves over, leaves
// it and drops on it.
//
//   FileDropDispatcher drops([&] { return &renderView; });
//   drops.handle({FileDragKind::drop, {40, 40}, {{"C:\\work\\shot.png"}}});
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/gestures/gesture_binding.h"

namespace corvane::ui {

struct DropItem {
  std::string path;
  bool directory = false;
  bool operator==(const DropItem&) const = default;
};

enum class FileDragKind { enter, over, leave, drop };

struct FileDragEvent {
  FileDragKind kind = FileDragKind::over;
  Offset position{};  // window coordinates
  std::vector<DropItem> items{};
};

struct FileDropDetails {
  Offset globalPosition{}, localPosition{};
  std::vector<DropItem> items{};
};

class RenderDropTarget final : public RenderHitBox, public PointerTarget {
 public:
  using Handler = std::function<void(const FileDropDetails&)>;
  struct Config {
    bool enabled = true;
    Handler onEnter, onOver, onLeave, onDrop;
  };
  RenderDropTarget() : RenderDropTarget(Config{}) {}
  explicit RenderDropTarget(Config c) : RenderHitBox(HitTestBehavior::translucent), c_(std::move(c)) {}
  void configure(Config c) { c_ = std::move(c); }
  const Config& config() const { return c_; }
  void handlePointerEvent(const PointerEvent&) override {}
  std::string debugName() const override { return "DropTarget"; }

 private:
  Config c_;
};

class FileDropDispatcher {
 public:
  explicit FileDropDispatcher(std::function<RenderBox*()> root) : root_(std::move(root)) {}
  // True when a drop target took a drop.
  bool handle(const FileDragEvent& e);

 private:
  struct Target {
    RenderDropTarget* box;
    uint64_t serial;
    bool live() const { return PointerTarget::isLive(box, serial); }
  };
  std::optional<Target> targetAt(Offset position) const;
  void leave(const FileDragEvent& e);
  static FileDropDetails details(const RenderDropTarget& t, const FileDragEvent& e);

  std::function<RenderBox*()> root_;
  std::optional<Target> current_;
};

}  // namespace corvane::ui
