// Anchored menus. A menu anchor shows its child and, while its controller is
// open, a panel of rows in the nearest overlay, placed from the anchor's box
// and kept inside the overlay. A press outside the anchor and the panel
// closes the menu; with `consumeOutsideTap` that press reaches nothing else.
// In the panel the arrow keys move between the rows, Enter or Space
// activates the focused row and Escape closes the menu. A menu anchored in
// another menu's panel is its submenu: a press in it counts as inside every
// menu above it, and activating one of its rows closes the whole chain.
//
//   MenuController menu;
//   make<MenuAnchor>({.controller = &menu,
//                     .menuChildren = {make<MenuItemButton>({.onPressed = [] { copy(); }, .child = text("Copy")})},
//                     .alignmentOffset = {0, 6},
//                     .builder = [](BuildContext&, MenuController& m) { return button([&m] { m.isOpen() ? m.close() : m.open(); }); }});
#pragma once

#include <optional>

#include "ui/widgets/focus_scope.h"
#include "ui/widgets/overlay_portal.h"

namespace corvane::ui {

class MenuAnchorState;

// Opens and closes the menu of the one anchor it is given to; notifies its
// listeners on every change.
class MenuController : public ChangeNotifier {
 public:
  ~MenuController() override;
  // Opens the menu; `position` (in the anchor's coordinates) puts the
  // panel's top left corner there instead of at the anchor's alignment.
  // Opening an open menu at another position moves it.
  void open(std::optional<Offset> position = {});
  void close();
  bool isOpen() const { return open_; }
  const std::optional<Offset>& position() const { return position_; }

 private:
  friend class MenuAnchorState;
  MenuAnchorState* anchor_ = nullptr;
  bool open_ = false;
  std::optional<Offset> position_;
};

// Closes every open menu (dropdowns, context menus), the newest first.
void closeOpenMenus();

struct MenuStyle {
  BoxDecoration decoration = defaultDecoration();
  EdgeInsets padding = EdgeInsets::symmetric(0, 4);
  // The panel's greatest height; never more than the overlay's.
  std::optional<double> maxHeight{};
  // The point of the anchor's box where the panel's top left corner goes
  // (before the alignment offset).
  Alignment alignment = Alignment::bottomLeft();
  static BoxDecoration defaultDecoration();
};

class MenuAnchor final : public StatefulView {
 public:
  struct Args {
    MenuController* controller = nullptr;  // null: the anchor's own
    std::vector<ViewPtr> menuChildren{};
    MenuStyle style{};
    Offset alignmentOffset{};
    bool consumeOutsideTap = false;
    // Right after the menu opened or closed (also when its anchor goes away open).
    std::function<void()> onOpen{}, onClose{};
    // The anchor view, built again whenever the controller changes.
    std::function<ViewPtr(BuildContext&, MenuController&)> builder{};
    ViewPtr child{};  // the anchor view without a builder
    Key key{};
  };
  explicit MenuAnchor(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// The panel of an open menu (the tester reads open menus from it).
class MenuPanel final : public StatefulView {
 public:
  struct Args {
    MenuController* controller = nullptr;
    MenuController* root = nullptr;      // the outermost menu of the chain
    std::vector<std::string> groups{};   // tap groups: the chain, outermost first
    MenuStyle style{};
    std::vector<ViewPtr> children{};
  };
  explicit MenuPanel(Args a) : a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<State> createState() const override;

 private:
  Args a_;
};

// A row of a menu. Without `onPressed` it is disabled: it takes no focus,
// no press and no hover look.
class MenuItemButton final : public StatefulView {
 public:
  struct Args {
    std::function<void()> onPressed{};
    ViewPtr child{};
    // Builds the row instead of the default look; active: hovered or focused.
    std::function<ViewPtr(BuildContext&, bool active)> builder{};
    FocusNode* focusNode = nullptr;  // null: the row's own
    bool autofocus = false;
    // Activating closes the outermost menu first, then runs onPressed.
    bool closeOnActivate = true;
    Key key{};
  };
  explicit MenuItemButton(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool enabled() const { return static_cast<bool>(a_.onPressed); }
  std::unique_ptr<State> createState() const override;
  // The row's focus node while it is built (the tester reads it).
  static FocusNode* focusNodeOf(const Element& row);

 private:
  Args a_;
};

}  // namespace corvane::ui
