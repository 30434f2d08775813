// The terminal font as the theme and the type scale see it. The terminal
// font store (app/terminal/pane) is installed with setTerminalFontSource at
// start-up; until then (and in tests) a fixed Consolas 13 stands in.
//
//   setTerminalFontSource(&myStore);           // at start-up
//   TerminalFontScope::watch(context);          // rebuild when the font changes
//   const TerminalFont& f = terminalFontSource().font();
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/change_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct TerminalFont {
  std::string family = "Consolas";
  std::vector<std::string> fallback{};
  double size = 13;
  double height = 1.2;  // line height as a multiple of the size
  // The family the emulator view draws symbol glyphs in; none for a Nerd Font.
  std::optional<std::string> symbolFamily{};
  bool operator==(const TerminalFont&) const = default;
};

// Notifies whenever the user changes the terminal font.
class TerminalFontSource : public ChangeNotifier {
 public:
  virtual const TerminalFont& font() const = 0;
};

// A source holding one value (the stand-in, and tests).
class FixedTerminalFontSource final : public TerminalFontSource {
 public:
  const TerminalFont& font() const override { return font_; }
  void set(TerminalFont f) {
    if (f == font_) return;
    font_ = std::move(f);
    notifyListeners();
  }

 private:
  TerminalFont font_{};
};

// The installed source (the stand-in until one is installed).
TerminalFontSource& terminalFontSource();
// Installs `source` (it must outlive its use); null puts the stand-in back.
void setTerminalFontSource(TerminalFontSource* source);

// Rebuilds its dependents whenever the terminal font source notifies.
class TerminalFontScope final : public ui::InheritedNotifier {
 public:
  struct Args {
    TerminalFontSource* source = nullptr;  // null: the installed one
    ui::ViewPtr child{};
  };
  explicit TerminalFontScope(Args a)
      : InheritedNotifier(a.source ? a.source : &terminalFontSource(), std::move(a.child)) {}
  // Makes the view at `context` depend on the nearest scope.
  static void watch(ui::BuildContext& context) { context.dependOn<TerminalFontScope>(); }
};

}  // namespace corvane
