// One of a set of choices at a glance: the first three (pinned first) as
// flat tiles in a wrapping row and, when there are more, a fourth tile that
// is a select field holding the rest and remembering the last one picked
// from it.
//
//   ui::make<AppChoicePicker<std::string>>({.value = machine, .options = machines, .onChanged = pick,
//                                       .keyFor = [](const std::string& id) { return Key(id); },
//                                       .overflowLabel = "More machines", .overflowKey = Key("new-agent-machine-more"),
//                                       .pinned = pinnedIds, .tileSize = {180, 44}})
#pragma once

#include <algorithm>

#include "app/shared/app_select_field.h"

namespace corvane {

// A tile's content: marker, title, subtitle and optional icon.
class AppChoiceTileContent final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;
    std::optional<std::string> subtitle{};
    std::string marker = " ";
    ViewPtr icon{};
  };
  explicit AppChoiceTileContent(Args a) : a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

class AppChoiceTile final : public ui::StatelessView {
 public:
  struct Args {
    ui::Size size{};
    std::string title;
    std::optional<std::string> subtitle{};
    bool selected = false;
    std::function<void()> onTap{};
    ui::FocusNode* focusNode = nullptr;
    ui::Key key{};
  };
  explicit AppChoiceTile(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ViewPtr build(ui::BuildContext& context) const override;
  // The palette accent at alpha 0.16.
  static Color accent();

 private:
  Args a_;
};

template <class T>
class AppChoicePicker final : public ui::StatefulView {
 public:
  struct Args {
    T value;
    std::vector<SelectOption<T>> options;
    std::function<void(const T&)> onChanged;
    std::function<ui::Key(const T&)> keyFor{};
    std::string overflowLabel;
    ui::Key overflowKey{};
    std::vector<T> pinned{};
    ui::Size tileSize{160, 44};
    ui::Key key{};
  };
  explicit AppChoicePicker(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override { return std::make_unique<PickerState>(); }

  // Pinned values first, in their order, then the rest in list order.
  static std::vector<SelectOption<T>> ordered(const Args& a) {
    std::vector<SelectOption<T>> out;
    for (const T& p : a.pinned) {
      for (auto& o : a.options)
        if (o.value == p) out.push_back(o);
    }
    for (auto& o : a.options) {
      if (std::find(a.pinned.begin(), a.pinned.end(), o.value) == a.pinned.end()) out.push_back(o);
    }
    return out;
  }

 private:
  class PickerState final : public ui::ViewState<AppChoicePicker> {
   public:
    void initState() override { remember(); }
    void didUpdate(const AppChoicePicker&) override { remember(); }

    ViewPtr build(ui::BuildContext& context) override {
      AppTheme::watch(context);
      const Args& a = this->view().args();
      std::vector<SelectOption<T>> all = ordered(a);
      auto choose = [fn = a.onChanged, current = a.value](const T& v) {
        if (!(v == current) && fn) fn(v);
      };
      std::vector<ViewPtr> tiles;
      for (size_t i = 0; i < all.size() && i < 3; ++i) {
        T v = all[i].value;
        tiles.push_back(ui::make<AppChoiceTile>({.size = a.tileSize,
                                             .title = all[i].label,
                                             .subtitle = all[i].description,
                                             .selected = v == a.value,
                                             .onTap = [choose, v] { choose(v); },
                                             .key = a.keyFor ? a.keyFor(v) : ui::Key()}));
      }
      if (all.size() > 3) {
        std::vector<SelectOption<T>> rest(all.begin() + 3, all.end());
        const SelectOption<T>* memo = nullptr;
        for (auto& o : rest)
          if (remembered_ && o.value == *remembered_) memo = &o;
        const bool selected = memo && memo->value == a.value;
        ViewPtr face = ui::make<AppChoiceTileContent>(
            {.title = memo ? memo->label : a.overflowLabel,
             .subtitle = memo ? memo->description : std::nullopt,
             .marker = selected ? ">" : " ",
             .icon = ui::make<AppIcon>({.glyph = AppGlyph::chevronDown, .size = 18, .color = AppPalette::textSecondary()})});
        const ui::DefaultTextStyle* ambient = ui::DefaultTextStyle::of(context);
        tiles.push_back(ui::make<ui::Semantics>(
            {.properties = semanticsFor(selected),
             .child = ui::make<AppSelectField<T>>({.value = a.value,
                                               .options = rest,
                                               .onChanged = a.onChanged,
                                               .width = a.tileSize.width,
                                               .height = a.tileSize.height,
                                               .padding = ui::EdgeInsets::symmetric(10, 4),
                                               .child = face,
                                               .fill = selected ? AppChoiceTile::accent() : ui::kTransparent,
                                               .selected = selected,
                                               .textStyle = ambient ? std::optional<TextStyle>(ambient->args().style)
                                                                    : std::nullopt,
                                               .radius = 2,
                                               .key = a.overflowKey})}));
      }
      return ui::make<ui::Wrap>({.spacing = 12, .runSpacing = 2, .children = tiles});
    }

   private:
    static ui::SemanticsProperties semanticsFor(bool selected);
    void remember() {
      const Args& a = this->view().args();
      std::vector<SelectOption<T>> all = ordered(a);
      std::optional<T> next;
      for (size_t i = 3; i < all.size(); ++i)
        if (all[i].value == a.value) next = all[i].value;
      if (!next && remembered_) {
        for (size_t i = 3; i < all.size(); ++i)
          if (all[i].value == *remembered_) next = remembered_;
      }
      remembered_ = next;
    }
    std::optional<T> remembered_;
  };

  Args a_;
};

// Accessibility of a tile: selected or not, one of mutually exclusive choices.
ui::SemanticsProperties choiceTileSemantics(bool selected);

template <class T>
ui::SemanticsProperties AppChoicePicker<T>::PickerState::semanticsFor(bool selected) {
  return choiceTileSemantics(selected);
}

}  // namespace corvane
