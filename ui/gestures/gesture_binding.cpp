#include "ui/gestures/gesture_binding.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace corvane::ui {
namespace {

GestureBinding* g_gestures = nullptr;

std::vector<RenderTapRegion*>& tapRegions() {
  static std::vector<RenderTapRegion*> regions;
  return regions;
}

Offset localOf(RenderBox* b, Offset global) { return invertTransform(b->transformTo()).apply(global); }

}  // namespace

GestureBinding::GestureBinding(std::function<RenderBox*()> root) : root_(std::move(root)), previous_(g_gestures) {
  g_gestures = this;
}

GestureBinding::~GestureBinding() { g_gestures = previous_; }

GestureBinding& GestureBinding::instance() {
  if (!g_gestures) throw std::logic_error("no gesture binding");
  return *g_gestures;
}

GestureBinding* GestureBinding::instanceOrNull() { return g_gestures; }

std::vector<GestureBinding::HitEntry> GestureBinding::hitTest(Offset position) {
  std::vector<RenderBox*> boxes;
  if (RenderBox* r = root_ ? root_() : nullptr) r->hitTest(boxes, position);
  std::vector<HitEntry> path;
  for (RenderBox* b : boxes)
    if (auto* t = dynamic_cast<PointerTarget*>(b)) path.push_back({b, t, t->serial()});
  return path;
}

void GestureBinding::addRoute(int pointer, void* owner, std::function<void(const PointerEvent&)> route) {
  auto& list = routes_[pointer];
  for (auto& [o, fn] : list)
    if (o == owner) {
      fn = std::move(route);
      return;
    }
  list.emplace_back(owner, std::move(route));
}

void GestureBinding::removeRoute(int pointer, void* owner) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& r) { return r.first == owner; }), list.end());
  if (list.empty()) routes_.erase(it);
}

void GestureBinding::claimScroll(std::function<void(const PointerEvent&)> handler) {
  if (!scrollClaim_) scrollClaim_ = std::move(handler);
}

void GestureBinding::handlePointerEvent(PointerEvent e) {
  std::vector<HitEntry> path;
  switch (e.kind) {
    case PointerEventKind::down:
      path = hitTest(e.position);
      downPaths_[e.pointer] = path;
      break;
    case PointerEventKind::move:
    case PointerEventKind::up:
    case PointerEventKind::cancel:
      if (auto it = downPaths_.find(e.pointer); it != downPaths_.end()) path = it->second;
      break;
    default:
      path = hitTest(e.position);
  }
  if (e.device == PointerDeviceKind::mouse && e.kind != PointerEventKind::cancel) {
    updateHover(e, e.kind == PointerEventKind::hover || e.kind == PointerEventKind::scroll ? path : hitTest(e.position));
  }
  if (e.kind == PointerEventKind::down) {
    if (onPointerDown) onPointerDown(e);
    if (notifyTapRegions(e, path)) {
      path.clear();
      downPaths_[e.pointer] = {};
    }
  }
  if (e.kind == PointerEventKind::scroll) scrollClaim_.reset();
  dispatch(path, e);
  if (e.kind == PointerEventKind::scroll) {
    if (scrollClaim_) {
      auto claim = std::move(*scrollClaim_);
      scrollClaim_.reset();
      claim(e);
    }
    return;
  }
  // Routes may add or remove routes while running: walk a copy, skip removed ones.
  if (auto it = routes_.find(e.pointer); it != routes_.end()) {
    auto copy = it->second;
    for (auto& route : copy) {
      // Not a structured binding: clang 14 (the fuzz build) cannot capture one.
      const auto& owner = route.first;
      auto now = routes_.find(e.pointer);
      if (now == routes_.end()) break;
      bool still = std::any_of(now->second.begin(), now->second.end(), [&](auto& r) { return r.first == owner; });
      if (still) route.second(e);
    }
  }
  if (e.kind == PointerEventKind::down) {
    arena_.close(e.pointer);
  } else if (e.kind == PointerEventKind::up || e.kind == PointerEventKind::cancel) {
    downPaths_.erase(e.pointer);
    arena_.sweep(e.pointer);
  }
}

void GestureBinding::dispatch(const std::vector<HitEntry>& path, const PointerEvent& e) {
  for (const HitEntry& h : path) {
    if (!h.live() || dynamic_cast<RenderMouseRegion*>(h.box)) continue;
    PointerEvent local = e;
    local.localPosition = localOf(h.box, e.position);
    h.target->handlePointerEvent(local);
  }
}

void GestureBinding::updateHover(const PointerEvent& e, const std::vector<HitEntry>& path) {
  lastMouse_ = e;
  std::vector<HitEntry> now;
  for (const HitEntry& h : path)
    if (dynamic_cast<RenderMouseRegion*>(h.box)) now.push_back(h);
  auto send = [&](const HitEntry& h, PointerEventKind kind) {
    if (!h.live()) return;  // a region that left the tree gets no exit
    PointerEvent local = e;
    local.kind = kind;
    local.localPosition = localOf(h.box, e.position);
    h.target->handlePointerEvent(local);
  };
  auto previous = hovered_;
  hovered_ = now;
  for (const HitEntry& h : previous)
    if (std::find(now.begin(), now.end(), h) == now.end()) send(h, PointerEventKind::exit);
  for (auto it = now.rbegin(); it != now.rend(); ++it)
    if (std::find(previous.begin(), previous.end(), *it) == previous.end()) send(*it, PointerEventKind::enter);
  if (e.kind == PointerEventKind::hover || e.kind == PointerEventKind::move) {
    for (const HitEntry& h : now) send(h, PointerEventKind::hover);
  }
  cursor_ = MouseCursor::basic;
  for (const HitEntry& h : now) {
    MouseCursor c = static_cast<RenderMouseRegion*>(h.box)->cursor();
    if (c != MouseCursor::defer) {
      cursor_ = c;
      break;
    }
  }
}

void GestureBinding::updateHoverAfterFrame() {
  if (!lastMouse_) return;
  PointerEvent e = *lastMouse_;
  e.kind = PointerEventKind::enter;  // only enters and exits, no hover
  e.delta = {};
  updateHover(e, hitTest(e.position));
}

MouseCursor GestureBinding::cursorAt(Offset position) {
  for (const HitEntry& h : hitTest(position))
    if (auto* r = dynamic_cast<RenderMouseRegion*>(h.box); r && r->cursor() != MouseCursor::defer) return r->cursor();
  return MouseCursor::basic;
}

bool GestureBinding::notifyTapRegions(const PointerEvent& e, const std::vector<HitEntry>& path) {
  std::set<std::string> insideGroups;
  std::set<RenderTapRegion*> insideSelf;
  for (const HitEntry& h : path)
    if (auto* r = dynamic_cast<RenderTapRegion*>(h.box)) {
      if (r->config().groupId.empty()) insideSelf.insert(r);
      else insideGroups.insert(r->config().groupId);
    }
  bool consumed = false;
  auto regions = tapRegions();  // callbacks may add or remove regions
  for (RenderTapRegion* r : regions) {
    if (std::find(tapRegions().begin(), tapRegions().end(), r) == tapRegions().end()) continue;
    // A copy: the callback may reconfigure or destroy the region.
    const RenderTapRegion::Config c = r->config();
    bool inside = c.groupId.empty() ? insideSelf.count(r) != 0 : insideGroups.count(c.groupId) != 0;
    if (inside || !r->owner()) {
      if (inside && c.onTapInside) {
        PointerEvent local = e;
        local.localPosition = localOf(r, e.position);
        c.onTapInside(local);
      }
      continue;
    }
    consumed = consumed || c.consumeOutsideTaps;
    if (c.onTapOutside) {
      PointerEvent local = e;
      local.localPosition = localOf(r, e.position);
      c.onTapOutside(local);
    }
  }
  return consumed;
}

bool RenderHitBox::hitTest(std::vector<RenderBox*>& result, Offset p) {
  if (!(p.dx >= 0 && p.dy >= 0 && p.dx < size().width && p.dy < size().height)) return false;
  bool children = hitTestChildren(result, p);
  bool hit = children || behavior_ == HitTestBehavior::opaque;
  if (hit || behavior_ == HitTestBehavior::translucent) result.push_back(this);
  return hit;
}

void RenderPointerListener::handlePointerEvent(const PointerEvent& e) {
  const Handler* h = nullptr;
  switch (e.kind) {
    case PointerEventKind::down: h = &h_.onPointerDown; break;
    case PointerEventKind::move: h = &h_.onPointerMove; break;
    case PointerEventKind::up: h = &h_.onPointerUp; break;
    case PointerEventKind::cancel: h = &h_.onPointerCancel; break;
    case PointerEventKind::hover: h = &h_.onPointerHover; break;
    case PointerEventKind::scroll: h = &h_.onPointerSignal; break;
    default: break;
  }
  if (h && *h) (*h)(e);
}

void RenderMouseRegion::handlePointerEvent(const PointerEvent& e) {
  const Handler* h = nullptr;
  switch (e.kind) {
    case PointerEventKind::enter: h = &c_.onEnter; break;
    case PointerEventKind::exit: h = &c_.onExit; break;
    case PointerEventKind::hover: h = &c_.onHover; break;
    default: break;
  }
  if (h && *h) (*h)(e);
}

RenderTapRegion::RenderTapRegion(Config c) : RenderHitBox(HitTestBehavior::translucent), c_(std::move(c)) {
  tapRegions().push_back(this);
}

RenderTapRegion::~RenderTapRegion() {
  auto& v = tapRegions();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

const std::vector<RenderTapRegion*>& RenderTapRegion::all() { return tapRegions(); }

}  // namespace corvane::ui
