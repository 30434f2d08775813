// The views that publish the keymap and mark keyboard regions.
//
//   make<KeymapProvider>({.keymap = &keymap, .child = screen});
//   make<KeymapRegion>({.context = KeymapContext::picker,
//                       .commands = {{"picker.cancel", [&] { close(); }}}, .child = picker});
//
// A KeymapTheme hands the keymap and its revision down; dependents rebuild
// when either differs. Regions and composers are read by the host at each
// key event and never make anything rebuild.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/shortcuts/app_keymap.h"
#include "ui/widgets/focus_manager.h"
#include "ui/widgets/framework.h"

namespace corvane {

using KeymapCommands = std::map<std::string, std::function<void()>>;

class KeymapTheme final : public ui::InheritedView {
 public:
  struct Args {
    AppKeymap* keymap = nullptr;
    int revision = 0;
    ui::ViewPtr child{};
  };
  explicit KeymapTheme(Args a) : InheritedView(a.child), keymap_(a.keymap), revision_(a.revision) {}
  AppKeymap* keymap() const { return keymap_; }
  int revision() const { return revision_; }
  bool updateShouldNotify(const InheritedView& old) const override;
  // The nearest published keymap; with `listen` the context rebuilds when it changes.
  static AppKeymap* of(ui::BuildContext& context, bool listen = true);

 private:
  AppKeymap* keymap_;
  int revision_;
};

// Rebuilds a KeymapTheme around its child whenever the keymap notifies.
class KeymapProvider final : public ui::StatefulView {
 public:
  struct Args {
    AppKeymap* keymap = nullptr;
    ui::ViewPtr child{};
  };
  explicit KeymapProvider(Args a) : a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

class KeymapRegion final : public ui::InheritedView {
 public:
  struct Args {
    std::optional<KeymapContext> context{};  // none: workspace
    std::optional<KeymapCommands> commands{};
    std::function<bool()> composing{};
    std::unordered_set<KeyStroke, KeyStrokeHash> ownKeys{};
    const ui::FocusNode* focus = nullptr;  // the region's own focus target
    ui::ViewPtr child{};
  };
  explicit KeymapRegion(Args a) : InheritedView(a.child), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  static const KeymapRegion* of(const ui::BuildContext& context) { return context.read<KeymapRegion>(); }

 private:
  Args a_;
};

// The text composer inside a terminal pane.
class KeymapComposer final : public ui::InheritedView {
 public:
  struct Args {
    const ui::FocusNode* focus = nullptr;
    std::function<void()> paste{};
    ui::ViewPtr child{};
  };
  explicit KeymapComposer(Args a) : InheritedView(a.child), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  // The composer whose focus is `node`, or null.
  static const KeymapComposer* forFocus(const ui::FocusNode* node);
  static bool contains(const ui::BuildContext& context) { return context.read<KeymapComposer>() != nullptr; }

 private:
  Args a_;
};

}  // namespace corvane
