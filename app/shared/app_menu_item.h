// The one kind of row of the application's pop-up lists (select fields,
// dropdowns, submenus, context menus): a leading glyph column, a label with
// an optional second line, a note, a trailing view and a check mark. Rows
// measure themselves so a list can be as wide as its widest row. Also the
// row metrics and the search box that heads long lists.
//
//   make<AppMenuItem>({.icon = AppGlyph::copy, .label = "Copy", .onTap = [] { copy(); }})
//   std::optional<double> w = AppMenuItem::fitWidth(ctx, {rowArgs...});
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/text_editing_controller.h"

namespace corvane {

struct AppMenuRowMetrics {
  double glyphSize = 16;
  ui::EdgeInsets padding = ui::EdgeInsets::symmetric(10, 6);
  // The row's height: the larger of glyph and 16, the vertical padding, and
  // 1 of margin above and below.
  double extent() const { return std::max(glyphSize, 16.0) + padding.top + padding.bottom + 2; }
  static AppMenuRowMetrics large() { return {18, ui::EdgeInsets::symmetric(11, 10)}; }
};

// The height of a single message row in lists ("No matches").
inline constexpr double kMenuRowExtent = 30;

// Placed by a dropdown around each row: the outermost menu's controller and
// whether any row of the panel has a leading glyph.
class AppMenuRoot final : public ui::InheritedView {
 public:
  AppMenuRoot(ui::MenuController* controller, bool glyphs, ui::ViewPtr child)
      : InheritedView(std::move(child)), controller_(controller), glyphs_(glyphs) {}
  ui::MenuController* controller() const { return controller_; }
  bool glyphs() const { return glyphs_; }
  bool updateShouldNotify(const InheritedView& old) const override;
  static ui::MenuController* maybeOf(ui::BuildContext& context);
  static std::optional<bool> glyphsOf(ui::BuildContext& context);

 private:
  ui::MenuController* controller_;
  bool glyphs_;
};

class AppMenuItem final : public ui::StatelessView {
 public:
  struct Args {
    bool closeOnTap = true;
    bool highlighted = false;
    bool autofocus = false;  // only when the row has an action
    std::optional<bool> reserveGlyph{};  // none: ask the enclosing menu
    std::optional<AppGlyph> icon{};
    std::string label;
    std::optional<std::string> note{};
    ui::ViewPtr trailing{};
    ui::FocusNode* focusNode = nullptr;
    std::optional<std::string> description{};
    ui::ViewPtr leading{};  // wins over icon
    AppMenuRowMetrics metrics{};
    std::optional<TextStyle> textStyle{};
    bool selected = false;
    std::function<void()> onTap{};  // none: disabled
    bool danger = false;
    ui::Key key{};
  };
  explicit AppMenuItem(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  bool enabled() const { return static_cast<bool>(a_.onTap); }
  ui::ViewPtr build(ui::BuildContext& context) const override;

  // The width at which every row shows its texts on one line; none for an
  // empty list or when a row has a trailing view.
  static std::optional<double> fitWidth(ui::BuildContext& context, const std::vector<Args>& rows);
  static std::optional<double> fitWidth(double textScale, const std::vector<Args>& rows);

 private:
  Args a_;
};

// The search box heading long lists.
class AppMenuSearchField final : public ui::StatelessView {
 public:
  struct Args {
    ui::TextEditingController* controller = nullptr;
    ui::FocusNode* focusNode = nullptr;
    std::function<void(const std::string&)> onChanged{};
    // Keys the text box leaves unhandled.
    std::function<ui::KeyEventResult(ui::FocusNode&, const ui::KeyEvent&)> onKeyEvent{};
    ui::Key key{};
    std::optional<TextStyle> textStyle{};
  };
  explicit AppMenuSearchField(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
