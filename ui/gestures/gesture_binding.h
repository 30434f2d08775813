// Routes pointer events: a down hit-tests the render tree from the root and
// the hit boxes (deepest first) get that pointer's events until its up or
// cancel; then the routes that recognizers added for the pointer; then the
// arena closes (down) or is swept (up, cancel). Mouse events also update the
// hovered mouse regions (exits deepest first, then enters outermost first)
// and the cursor; a down tells tap regions whether the tap was inside or
// outside their group. Wheel events go to the first scroll target that
// claims them.
//
//   GestureBinding gestures([&] { return &renderView; });
//   gestures.handlePointerEvent({.kind = PointerEventKind::down, .pointer = 1, .position = {5, 5}});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/gestures/gesture_arena.h"
#include "ui/gestures/pointer_event.h"
#include "ui/rendering/render_box.h"

namespace corvane::ui {

enum class MouseCursor { defer, basic, click, text, resizeColumn, resizeRow };

class GestureBinding {
 public:
  explicit GestureBinding(std::function<RenderBox*()> root);
  GestureBinding(const GestureBinding&) = delete;
  GestureBinding& operator=(const GestureBinding&) = delete;
  ~GestureBinding();
  static GestureBinding& instance();
  static GestureBinding* instanceOrNull();

  void handlePointerEvent(PointerEvent event);
  // Sees every pointer down before the hit boxes do.
  std::function<void(const PointerEvent&)> onPointerDown;
  GestureArenaManager& arena() { return arena_; }

  // A recognizer's handler for every later event of `pointer` (window positions).
  void addRoute(int pointer, void* owner, std::function<void(const PointerEvent&)> route);
  void removeRoute(int pointer, void* owner);

  // During a wheel event's dispatch: the first registered handler gets it.
  void claimScroll(std::function<void(const PointerEvent&)> handler);

  // The cursor the mouse shows now (basic when no region sets one).
  MouseCursor currentCursor() const { return cursor_; }
  // The cursor a mouse at `position` would show.
  MouseCursor cursorAt(Offset position);
  // Re-checks hover after the tree changed under a still mouse.
  void updateHoverAfterFrame();
  // A hit box that takes pointer events, kept so that it can be skipped
  // once destroyed.
  struct HitEntry {
    RenderBox* box;
    PointerTarget* target;
    uint64_t serial;
    bool live() const { return PointerTarget::isLive(target, serial); }
    bool operator==(const HitEntry& o) const { return target == o.target && serial == o.serial; }
  };
  // Hit-tests `position` in window coordinates; the targets, deepest first.
  std::vector<HitEntry> hitTest(Offset position);

 private:
  void dispatch(const std::vector<HitEntry>& path, const PointerEvent& e);
  void updateHover(const PointerEvent& e, const std::vector<HitEntry>& path);
  // True when a region consumed the down.
  bool notifyTapRegions(const PointerEvent& e, const std::vector<HitEntry>& path);

  std::function<RenderBox*()> root_;
  GestureArenaManager arena_;
  std::map<int, std::vector<HitEntry>> downPaths_;
  std::map<int, std::vector<std::pair<void*, std::function<void(const PointerEvent&)>>>> routes_;
  std::optional<std::function<void(const PointerEvent&)>> scrollClaim_;
  std::vector<HitEntry> hovered_;  // mouse regions under the mouse, deepest first
  std::optional<PointerEvent> lastMouse_;
  MouseCursor cursor_ = MouseCursor::basic;
  GestureBinding* previous_ = nullptr;
};

// How a listening box takes part in hit testing.
enum class HitTestBehavior {
  deferToChild,  // hit only where a child is hit
  opaque,        // hit anywhere inside; hides what lies behind
  translucent,   // hit anywhere inside; what lies behind is hit too
};

// A single-child box that is hit according to a behaviour.
class RenderHitBox : public RenderBox {
 public:
  explicit RenderHitBox(HitTestBehavior b) : behavior_(b) {}
  void setBehavior(HitTestBehavior b) { behavior_ = b; }
  bool hitTest(std::vector<RenderBox*>& result, Offset position) override;

 private:
  HitTestBehavior behavior_;
};

// Hands raw pointer events to callbacks.
class RenderPointerListener final : public RenderHitBox, public PointerTarget {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  struct Handlers {
    Handler onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onPointerHover, onPointerSignal;
  };
  explicit RenderPointerListener(Handlers h = {}, HitTestBehavior b = HitTestBehavior::deferToChild) : RenderHitBox(b), h_(std::move(h)) {}
  void setHandlers(Handlers h) { h_ = std::move(h); }
  void handlePointerEvent(const PointerEvent& e) override;
  std::string debugName() const override { return "Listener"; }

 private:
  Handlers h_;
};

// Tells when the mouse enters, moves over and leaves it, and sets the cursor.
class RenderMouseRegion final : public RenderHitBox, public PointerTarget {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  struct Config {
    Handler onEnter, onExit, onHover;
    MouseCursor cursor = MouseCursor::defer;
  };
  RenderMouseRegion() : RenderMouseRegion(Config{}, true) {}
  RenderMouseRegion(Config c, bool opaque) : RenderHitBox(opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent), c_(std::move(c)) {}
  void configure(Config c, bool opaque) {
    c_ = std::move(c);
    setBehavior(opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent);
  }
  MouseCursor cursor() const { return c_.cursor; }
  void handlePointerEvent(const PointerEvent& e) override;
  std::string debugName() const override { return "MouseRegion"; }

 private:
  Config c_;
};

// Skips its subtree in hit testing while `ignoring`.
class RenderIgnorePointer final : public RenderBox {
 public:
  explicit RenderIgnorePointer(bool ignoring = true) : ignoring_(ignoring) {}
  void setIgnoring(bool v) { ignoring_ = v; }
  bool hitTest(std::vector<RenderBox*>& r, Offset p) override { return !ignoring_ && RenderBox::hitTest(r, p); }

 private:
  bool ignoring_;
};

// A region of a tap-region group: a pointer down inside any region of the
// group is inside; every region of a group not hit is told "outside". A
// region that consumes outside taps keeps such a down (and the rest of its
// pointer) from every hit box: it only tells the region.
class RenderTapRegion final : public RenderHitBox, public PointerTarget {
 public:
  using Handler = std::function<void(const PointerEvent&)>;
  struct Config {
    std::string groupId{};  // empty: a group of its own
    Handler onTapOutside, onTapInside;
    bool consumeOutsideTaps = false;
  };
  RenderTapRegion() : RenderTapRegion(Config{}) {}
  explicit RenderTapRegion(Config c);
  void configure(Config c) { c_ = std::move(c); }
  const Config& config() const { return c_; }
  void handlePointerEvent(const PointerEvent&) override {}
  static const std::vector<RenderTapRegion*>& all();
  ~RenderTapRegion() override;
  std::string debugName() const override { return "TapRegion"; }

 private:
  Config c_;
};

}  // namespace corvane::ui
