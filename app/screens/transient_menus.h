// Menus, previews and hints that float over the workspace register here
// while open, so that one call closes them all before a dialog or an action,
// and web views can hide while any is visible.
//
//   auto unregister = registerTransientMenu([&] { close(); });
//   dismissTransientMenus();
//   transientMenusVisible().value();
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/foundation/change_notifier.h"

namespace corvane {

class TransientMenuRegistry {
 public:
  struct Frames {
    // True while the frame scheduler builds, lays out or paints.
    std::function<bool()> inFrame{};
    // Runs the callback just after the current frame.
    std::function<void(std::function<void()>)> afterFrame{};
  };
  // Without frames: the view binding's, when there is one.
  TransientMenuRegistry();
  explicit TransientMenuRegistry(Frames frames);

  // Appends `close`; the returned callback unregisters it on its first call only.
  std::function<void()> add(std::function<void()> close);
  // Calls every registered close callback in registration order; they may unregister themselves.
  void dismissAll();
  const ValueNotifier<bool>& visible() const { return visible_; }
  std::size_t openCount() const { return open_.size(); }

 private:
  struct Entry {
    int id;
    std::function<void()> close;
  };
  void publish();
  Frames frames_;
  std::vector<Entry> open_;
  int next_ = 0;
  bool publishPending_ = false;
  ValueNotifier<bool> visible_{false};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The application-wide registry, made on first use.
TransientMenuRegistry& transientMenus();
std::function<void()> registerTransientMenu(std::function<void()> close);
void dismissTransientMenus();
const ValueNotifier<bool>& transientMenusVisible();

}  // namespace corvane
