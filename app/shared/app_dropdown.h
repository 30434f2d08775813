// The application's pop-up menu: an anchor view with a panel of menu rows
// below it, a search box for menus of more than 8 rows, a panel width fitted
// to short menus (at least 140, at most `width`), a pointer tracker that
// tells rows which row the pointer is on, and a menu root through which a
// row closes the whole menu tree. AppSubmenuItem is a row that opens a
// nested dropdown to its right on hover and closes it 120 ms after the
// pointer has moved to another row.
//
//   make<AppDropdown>({.items = {make<AppMenuItem>({.label = "Rename", .onTap = rename}),
//                                make<AppMenuDivider>(), make<AppSubmenuItem>({.label = "Move to", .children = targets})},
//                      .builder = [](BuildContext&, MenuController& m) { return moreButton(m); }})
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/app_menu_item.h"

namespace corvane {

// The index of the panel row the pointer last entered; every entry
// notifies, also of the same row.
class AppMenuPointer final : public ChangeNotifier {
 public:
  void enter(int index) {
    index_ = index;
    notifyListeners();
  }
  std::optional<int> index() const { return index_; }

 private:
  std::optional<int> index_;
};

// Around each panel row: its index and the dropdown's pointer.
class AppMenuRow final : public ui::InheritedView {
 public:
  AppMenuRow(int index, AppMenuPointer* pointer, ui::ViewPtr child)
      : InheritedView(std::move(child)), index_(index), pointer_(pointer) {}
  int index() const { return index_; }
  AppMenuPointer* pointer() const { return pointer_; }
  bool updateShouldNotify(const InheritedView& old) const override;
  static const AppMenuRow* maybeOf(ui::BuildContext& context) { return context.dependOn<AppMenuRow>(); }

 private:
  int index_;
  AppMenuPointer* pointer_;
};

class AppDropdown final : public ui::StatefulView {
 public:
  static constexpr size_t kSearchThreshold = 8;
  static constexpr double kFittedMinimum = 140;
  struct Args {
    std::vector<ui::ViewPtr> items{};
    ui::MenuController* controller = nullptr;  // none: the dropdown's own
    double width = 240;
    double maxHeight = 480;
    std::optional<AppMenuStyle> style{};
    std::optional<ui::Alignment> alignment{};
    ui::Offset alignmentOffset{0, 6};
    ui::FocusNode* anchorFocusNode = nullptr;
    bool consumeOutsideTap = true;
    ui::ViewPtr header{};
    std::optional<std::string> resetKey{};
    std::function<void()> onOpen{}, onClose{};
    std::function<ui::ViewPtr(ui::BuildContext&, ui::MenuController&)> builder{};
    ui::ViewPtr child{};
    ui::Key key{};
  };
  explicit AppDropdown(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  // The menu row an item is or wraps (through keyed subtrees, tooltips and
  // single-child views); none for dividers, headings and other views.
  static std::optional<AppMenuItem::Args> rowOf(const ui::View& item);
  // The panel width for these items (see the header).
  static double panelWidth(double textScale, const Args& a);

 private:
  Args a_;
};

class AppSubmenuItem final : public ui::StatefulView {
 public:
  static constexpr Duration kCloseDelay = std::chrono::milliseconds(120);
  struct Args {
    ui::Key rowKey{};
    std::string label;
    std::vector<ui::ViewPtr> children{};
    ui::FocusNode* focusNode = nullptr;
    std::optional<AppGlyph> icon{};
    ui::ViewPtr trailing{};
    double width = 240;
    ui::Key key{};
  };
  explicit AppSubmenuItem(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // The anchor row as the dropdown measures and searches it.
  AppMenuItem::Args row() const;

 private:
  Args a_;
};

}  // namespace corvane
