// The row of the navigation rails (settings, its compact form, the store)
// and the rails' section title. A row softly fills under the pointer,
// slides its icon, shrinks a little while pressed, marks the selected entry
// and may carry a trailing view that shows on hover.
//
//   make<SidebarItem>({.label = "Appearance", .onTap = open, .icon = AppGlyph::settings, .selected = true})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"
#include "ui/painting/canvas.h"

namespace corvane {

class SidebarItem final : public ui::StatefulView {
 public:
  struct Args {
    std::string label;
    std::function<void()> onTap{};
    AppGlyph icon = AppGlyph::file;
    bool selected = false;
    ui::ViewPtr trailing{};
    double trailingWidth = 22;
    bool trailingAlwaysVisible = false;
    std::optional<std::string> tooltip{};
    ui::Key key{};
  };
  explicit SidebarItem(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;
  // The tooltip shown on hover: present, not blank and not the label.
  static std::optional<std::string> shownTooltip(const Args& a);

 private:
  Args a_;
};

class RailSectionHeader final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;
    ui::Key key{};
  };
  explicit RailSectionHeader(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// The mask that fades a text's last 20 logical pixels (keeps everything
// when the text is 20 or narrower); applied destination-in.
ui::LinearGradientShader tailFade(const ui::Rect& bounds);

}  // namespace corvane
