// The single-choice field of settings pages, forms and dialogs: a compact
// face showing the current option and a chevron, and a pop-up list of
// options anchored under it with type-ahead, a filter box for lists of more
// than 8, keyboard navigation and a width fitted to the options. The field
// never changes its value: it calls onChanged with a different pick and the
// caller rebuilds it.
//
//   make<AppSelectField<Mode>>({.value = mode, .options = {{Mode::a, "A"}, {Mode::b, "B"}},
//                               .onChanged = [](Mode m) { setMode(m); }})
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/shared/app_menu_item.h"

namespace corvane {

template <class T>
struct SelectOption {
  T value;
  std::string label;
  bool enabled = true;
  std::optional<std::string> description{};
  std::function<ui::ViewPtr()> leading{};
  std::optional<std::string> detail{};
};

// The field's arguments with the value type erased (the typed field below
// builds them).
struct SelectFieldConfig {
  struct Option {
    std::any value;
    std::string label;
    bool enabled = true;
    std::optional<std::string> description{};
    std::function<ui::ViewPtr()> leading{};
    std::optional<std::string> detail{};
    ui::Key key{};
  };
  std::any value;
  std::vector<Option> options;
  std::function<bool(const std::any&, const std::any&)> equal;
  std::function<void(const std::any&)> onChanged;
  std::optional<double> width{};
  std::optional<double> menuMinWidth{};
  bool alignMenuEnd = false;
  double height = 32;
  ui::EdgeInsets padding = ui::EdgeInsets::only(10, 0, 8, 0);
  ui::ViewPtr child{};
  ui::FocusNode* focusNode = nullptr;
  std::optional<Color> fill{};
  bool selected = false;
  std::optional<TextStyle> textStyle{};
  double radius = 10;
  std::optional<std::string> emptyLabel{};
  std::optional<std::string> semanticLabel{};
};

class SelectFieldView final : public ui::StatefulView {
 public:
  static constexpr size_t kFilterThreshold = 8;
  static constexpr double kListMaxHeight = 380;
  static constexpr double kFittedWidthCap = 360;
  static constexpr double kFallbackWidth = 240;
  static constexpr std::chrono::microseconds kTypeAheadWindow{1'000'000};

  SelectFieldView(SelectFieldConfig c, ui::Key key) : StatefulView(std::move(key)), c_(std::move(c)) {}
  const SelectFieldConfig& config() const { return c_; }
  std::unique_ptr<ui::State> createState() const override;

  // The face width at which the longest label fits on one line.
  static double fitWidth(ui::BuildContext& context, const std::vector<std::string>& labels,
                         std::optional<TextStyle> textStyle = std::nullopt);

 private:
  SelectFieldConfig c_;
};

template <class T>
class AppSelectField final : public ui::StatelessView {
 public:
  struct Args {
    T value;
    std::vector<SelectOption<T>> options;
    std::function<void(const T&)> onChanged;
    std::optional<double> width{};
    std::optional<double> menuMinWidth{};
    bool alignMenuEnd = false;
    double height = 32;
    ui::EdgeInsets padding = ui::EdgeInsets::only(10, 0, 8, 0);
    ui::ViewPtr child{};
    ui::FocusNode* focusNode = nullptr;
    std::optional<Color> fill{};
    bool selected = false;
    std::optional<TextStyle> textStyle{};
    double radius = 10;
    std::optional<std::string> emptyLabel{};
    std::optional<std::string> semanticLabel{};
    ui::Key key{};
  };
  explicit AppSelectField(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  static double fitWidth(ui::BuildContext& context, const std::vector<std::string>& labels,
                         std::optional<TextStyle> textStyle = std::nullopt) {
    return SelectFieldView::fitWidth(context, labels, std::move(textStyle));
  }

  ui::ViewPtr build(ui::BuildContext&) const override {
    SelectFieldConfig c;
    c.value = a_.value;
    for (size_t i = 0; i < a_.options.size(); ++i) {
      const SelectOption<T>& o = a_.options[i];
      c.options.push_back({o.value, o.label, o.enabled, o.description, o.leading, o.detail, keyOf(o.value, i)});
    }
    c.equal = [](const std::any& x, const std::any& y) { return std::any_cast<const T&>(x) == std::any_cast<const T&>(y); };
    c.onChanged = [fn = a_.onChanged](const std::any& v) {
      if (fn) fn(std::any_cast<const T&>(v));
    };
    c.width = a_.width;
    c.menuMinWidth = a_.menuMinWidth;
    c.alignMenuEnd = a_.alignMenuEnd;
    c.height = a_.height;
    c.padding = a_.padding;
    c.child = a_.child;
    c.focusNode = a_.focusNode;
    c.fill = a_.fill;
    c.selected = a_.selected;
    c.textStyle = a_.textStyle;
    c.radius = a_.radius;
    c.emptyLabel = a_.emptyLabel;
    c.semanticLabel = a_.semanticLabel;
    return std::make_shared<SelectFieldView>(std::move(c), ui::Key());
  }

 private:
  // Rows are keyed by their option's value where it has a text form.
  static ui::Key keyOf(const T& v, size_t index) {
    if constexpr (std::is_convertible_v<T, std::string>) {
      return ui::ValueKey("select-option", std::string(v));
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return ui::ValueKey("select-option", std::to_string(static_cast<long long>(v)));
    } else {
      return ui::ValueKey("select-option-at", std::to_string(index));
    }
  }
  Args a_;
};

}  // namespace corvane
