// Small display views several screens share: the title block of a
// settings-like page, a plain section title, the centred message of an
// empty list, a copyable shell command row, the borderless field look and
// two card colours of the desk device screens.
//
//   make<SectionScaffold>({.title = "Appearance", .subtitle = "How Corvane looks", .body = page})
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"

namespace corvane {

class SectionScaffold final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;
    std::string subtitle;
    ViewPtr body{};
    ui::Key key{};
  };
  explicit SectionScaffold(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;
  // 40 scaled by the view's text scale.
  static double headingHeight(ui::BuildContext& context);

 private:
  Args a_;
};

class SectionHeading final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;
  };
  explicit SectionHeading(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class EmptyState final : public ui::StatelessView {
 public:
  struct Args {
    AppGlyph icon = AppGlyph::info;
    std::string title;
    std::optional<std::string> message{};
    ViewPtr action{};
    bool compact = false;
    ui::Key key{};
  };
  explicit EmptyState(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class CommandRow final : public ui::StatelessView {
 public:
  struct Args {
    std::string command;
    bool copied = false;
    std::function<void()> onTap{};  // the caller copies and sets `copied`
    ui::Key key{};
  };
  explicit CommandRow(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// Dense, filled, no visible border, corner radius 10.
ui::InputDecoration labeledFieldDecoration(const std::string& hint, std::optional<Color> fill = std::nullopt);

struct AppCard {
  static Color inset() { return byBrightness(0xFF181818, 0xFFF7F7F5); }
  static Color accentStrong() { return byBrightness(0xFF5C7CFF, 0xFF1E40AF); }
};

}  // namespace corvane
