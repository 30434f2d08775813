#include "ui/testing/demo_screen.h"

#include "ui/widgets/menu_anchor.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"

namespace corvane::ui {
namespace {

ViewPtr demoRow(DemoScreenModel& m, int i) {
  return make<MouseRegion>(
      {.cursor = MouseCursor::click,
       .child = make<GestureDetector>(
           {.onTap = [&m, i] { m.selected.setValue(i); },
            .behavior = HitTestBehavior::opaque,
            .child = make<SizedBox>({.height = DemoScreenModel::kRowHeight,
                                     .child = make<ListenableBuilder>(
                                         {.listenable = &m.selected, .builder = [&m, i](BuildContext&, const ViewPtr&) -> ViewPtr {
                                           std::string label = (m.selected.value() == i ? "> row " : "row ") + std::to_string(i);
                                           return make<Padding>({.padding = EdgeInsets::symmetric(8, 4), .child = text(label, {.fontSize = 12})});
                                         }})})})});
}

// The header's overflow menu.
ViewPtr demoMenu(DemoScreenModel& m) {
  auto item = [](std::string label, std::function<void()> onPressed) {
    return make<MenuItemButton>({.onPressed = std::move(onPressed), .child = text(std::move(label), {.fontSize = 12})});
  };
  return make<MenuAnchor>({.menuChildren = {item("Select first row", [&m] { m.selected.setValue(0); m.scroll.jumpTo(0); }),
                                            item("Clear selection", [&m] { m.selected.setValue(-1); })},
                           .alignmentOffset = {0, 4},
                           .builder = [](BuildContext&, MenuController& menu) -> ViewPtr {
                             return make<GestureDetector>({.onTap = [&menu] { menu.isOpen() ? menu.close() : menu.open(); },
                                                           .behavior = HitTestBehavior::opaque,
                                                           .child = make<SizedBox>({48, 32, text("More", {.fontSize = 12})})});
                           }});
}

ViewPtr demoList(DemoScreenModel& m) {
  return make<ListenableBuilder>({.listenable = &m.filter, .builder = [&m](BuildContext&, const ViewPtr&) -> ViewPtr {
    auto shown = std::make_shared<std::vector<int>>();
    for (int i = 0; i < DemoScreenModel::kRows; ++i) {
      if (std::to_string(i).find(m.filter.text()) != std::string::npos) shown->push_back(i);
    }
    return make<ListView>({.itemCount = int(shown->size()),
                           .itemBuilder = [&m, shown](BuildContext&, int i) { return demoRow(m, (*shown)[size_t(i)]); },
                           .scroll = {.controller = &m.scroll}});
  }});
}

}  // namespace

ViewPtr demoScreen(DemoScreenModel& m) {
  auto header = make<Builder>({.builder = [&m](BuildContext& ctx) -> ViewPtr {
    return make<Row>({.children = {
        make<Expanded>({.child = text("Rows", {.fontSize = 14})}),
        make<GestureDetector>({.onTap =
                                   [&m, &ctx] {
                                     ++m.optionsOpened;
                                     showDialog(ctx, [](BuildContext&) {
                                       return make<SizedBox>({200, 100, text("Options", {.fontSize = 12})});
                                     });
                                   },
                               .behavior = HitTestBehavior::opaque,
                               .child = make<SizedBox>({80, 32, text("Options", {.fontSize = 12})})}),
        demoMenu(m),
    }});
  }});
  auto body = make<Column>({.children = {
      make<SizedBox>({.height = 32, .child = header}),
      make<Padding>({.padding = EdgeInsets::symmetric(8, 4),
                     .child = make<TextField>({.controller = &m.filter,
                                               .decoration = {.hintText = "Filter rows"},
                                               .style = {.fontSize = 12}})}),
      make<Expanded>({.child = demoList(m)}),
  }});
  return make<Navigator>({.home = body});
}

}  // namespace corvane::ui
