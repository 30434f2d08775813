#include "app/screens/transient_menus.h"

#include <algorithm>

#include "ui/widgets/view_binding.h"

namespace corvane {

namespace {
bool bindingInFrame() {
  auto* b = ui::ViewBinding::instanceOrNull();
  if (!b) return false;
  const auto p = b->phase();
  return p == ui::SchedulerPhase::build || p == ui::SchedulerPhase::layout || p == ui::SchedulerPhase::paint;
}
void bindingAfterFrame(std::function<void()> fn) {
  if (auto* b = ui::ViewBinding::instanceOrNull()) {
    b->addPostFrameCallback(std::move(fn));
  } else {
    fn();
  }
}
}  // namespace

TransientMenuRegistry::TransientMenuRegistry() : TransientMenuRegistry(Frames{}) {}

TransientMenuRegistry::TransientMenuRegistry(Frames frames) : frames_(std::move(frames)) {
  if (!frames_.inFrame) frames_.inFrame = bindingInFrame;
  if (!frames_.afterFrame) frames_.afterFrame = bindingAfterFrame;
}

std::function<void()> TransientMenuRegistry::add(std::function<void()> close) {
  const int id = next_++;
  open_.push_back({id, std::move(close)});
  publish();
  std::weak_ptr<bool> alive = alive_;
  auto done = std::make_shared<bool>(false);
  return [this, id, alive, done] {
    if (*done || alive.expired()) return;
    *done = true;
    std::erase_if(open_, [id](const Entry& e) { return e.id == id; });
    publish();
  };
}

void TransientMenuRegistry::dismissAll() {
  const std::vector<Entry> copy = open_;
  for (const Entry& e : copy) {
    if (e.close) e.close();
  }
}

void TransientMenuRegistry::publish() {
  if (frames_.inFrame()) {
    if (publishPending_) return;
    publishPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    frames_.afterFrame([this, alive] {
      if (alive.expired()) return;
      publishPending_ = false;
      visible_.setValue(!open_.empty());
    });
    return;
  }
  visible_.setValue(!open_.empty());
}

TransientMenuRegistry& transientMenus() {
  static TransientMenuRegistry registry;
  return registry;
}

std::function<void()> registerTransientMenu(std::function<void()> close) { return transientMenus().add(std::move(close)); }

void dismissTransientMenus() { transientMenus().dismissAll(); }

const ValueNotifier<bool>& transientMenusVisible() { return transientMenus().visible(); }

}  // namespace corvane
