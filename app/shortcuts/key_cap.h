// Keys drawn as caps: KeyCap for one key label, KeyChordView for a row of
// alternatives, each a list of key labels, with "or" between them.
//
//   make<KeyChordView>({.chords = {{"Ctrl", "Shift", "Z"}, {"F11"}}})
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/text/text_style.h"
#include "ui/widgets/framework.h"

namespace corvane {

class KeyCap final : public ui::StatelessView {
 public:
  struct Args {
    std::string label;
    std::optional<ui::TextStyle> style{};  // none: the small monospaced metadata style
    ui::Key key{};
  };
  explicit KeyCap(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;
  // The cap's least height and width: max(22, scaled font size + 8).
  static double minExtent(double scaledFontSize);

 private:
  Args a_;
};

class KeyChordView final : public ui::StatelessView {
 public:
  struct Args {
    std::vector<std::vector<std::string>> chords{};
    std::optional<ui::TextStyle> style{};
    ui::Key key{};
  };
  explicit KeyChordView(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
