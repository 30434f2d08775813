// The little of the workspace chrome the keyboard views need: the text
// styles and selection colour of desktop dialogs and lists, the rounded
// dialog surface, the confirmation prompt surface, and the switch that
// hides key hints in a part of the screen. The chrome owns these; this is
// the least of them until it exists.
//
//   make<DesktopPromptSurface>({.body = text("Reset?"), .actions = {cancel, reset}, .width = 460})
#pragma once

#include <optional>
#include <vector>

#include "app/shared/app_theme.h"
#include "ui/widgets/scroll_position.h"

namespace corvane {

struct DesktopTextArgs {
  std::optional<Color> color{};  // none: the primary text colour
  double size = 14;
  double height = 1.45;
  bool medium = false;
};

// The marker desktop dialogs and panels wrap around their content (it
// carries nothing), and the styles they share.
class DesktopChrome final : public ui::InheritedView {
 public:
  struct Args {
    ViewPtr child{};
  };
  explicit DesktopChrome(Args a) : InheritedView(std::move(a.child)) {}
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  // True inside a marker; depends on it.
  static bool of(ui::BuildContext& context);

  using TextArgs = DesktopTextArgs;
  static TextStyle heading();
  static TextStyle text(const TextArgs& a = {});
  static TextStyle text(double size) { return text(TextArgs{.size = size}); }
  static TextStyle control(std::optional<Color> color = std::nullopt, bool medium = false);
  static TextStyle metadata(std::optional<Color> color = std::nullopt);
  // The accent (0xFF2F5BEA light, 0xFF8BA9FF dark) at 14 %.
  static Color selection();
  // A list row: the selection under 5 % (hovered) or 12 % (pressed) of the primary text colour.
  static Color rowFill(bool selected, bool hovered, bool pressed);
  // The dialog outline: radius 20, a 1 px rim.
  static ui::BoxDecoration shape();
};

// The customise sheet's tab buttons: a clear 1.5 px border in every state,
// and an overlay of the primary text colour while pressed or hovered.
ui::BorderSide customizeTabBorder();
Color customizeTabOverlay(bool pressed, bool hovered);

// The pointer verb of hints.
inline const char* clickWord() { return "Click"; }

class DesktopDialogSurface final : public ui::StatelessView {
 public:
  struct Args {
    ViewPtr child{};
    ui::Key key{};
  };
  explicit DesktopDialogSurface(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// A dialog surface `width` wide: the body, then the actions at the end.
class DesktopPromptSurface final : public ui::StatelessView {
 public:
  struct Args {
    ViewPtr body{};
    std::vector<ViewPtr> actions{};
    double width = 460;
    ui::Key key{};
  };
  explicit DesktopPromptSurface(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// The scrolling body of a prompt or dialog: its thumb always shows, and
// 12 px at the end keep it off the content. Without a controller it
// scrolls with its own.
class DesktopPromptScrollBody final : public ui::StatefulView {
 public:
  struct Args {
    ViewPtr child{};
    ui::ScrollController* controller = nullptr;
    ui::Key key{};
  };
  explicit DesktopPromptScrollBody(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// A prompt's body: its rows in a column that scrolls with `controller`
// when taller than the room.
ViewPtr desktopPromptScrollBody(ui::ScrollController* controller, std::vector<ViewPtr> rows);

// The marker around the workspace's overlays; it carries nothing.
class WorkspaceChromeScope final : public ui::InheritedView {
 public:
  struct Args {
    ViewPtr child{};
  };
  explicit WorkspaceChromeScope(Args a) : InheritedView(std::move(a.child)) {}
  bool updateShouldNotify(const InheritedView&) const override { return false; }
  // Depends on the nearest scope; it has nothing to give.
  static const WorkspaceChromeScope* maybeOf(ui::BuildContext& context) {
    (void)context.dependOn<WorkspaceChromeScope>();
    return nullptr;
  }
};

// Shows or hides key hints below it.
class KeyHints final : public ui::InheritedView {
 public:
  struct Args {
    bool visible = true;
    ViewPtr child{};
  };
  explicit KeyHints(Args a) : InheritedView(a.child), visible_(a.visible) {}
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const KeyHints&>(old).visible_ != visible_;
  }
  // True when no switch is set above `context`.
  static bool visibleOf(ui::BuildContext& context);

 private:
  bool visible_;
};

}  // namespace corvane
