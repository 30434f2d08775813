#include "app/shared/app_dropdown.h"

#include <algorithm>

#include "app/core/text_units.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

bool AppMenuRow::updateShouldNotify(const InheritedView& old) const {
  const auto& o = static_cast<const AppMenuRow&>(old);
  return o.index_ != index_ || o.pointer_ != pointer_;
}

std::optional<AppMenuItem::Args> AppDropdown::rowOf(const View& item) {
  if (auto* row = dynamic_cast<const AppMenuItem*>(&item)) return row->args();
  if (auto* sub = dynamic_cast<const AppSubmenuItem*>(&item)) return sub->row();
  const View* inner = nullptr;
  if (auto* tip = dynamic_cast<const Tooltip*>(&item)) inner = tip->args().child.get();
  if (auto* inherited = dynamic_cast<const InheritedView*>(&item)) inner = inherited->child().get();
  if (auto* data = dynamic_cast<const ParentDataView*>(&item)) inner = data->child().get();
  if (auto* box = dynamic_cast<const RenderObjectView*>(&item); box && !box->multiChild()) {
    auto children = box->childViews();
    if (children.size() == 1) inner = children.front().get();
  }
  return inner ? rowOf(*inner) : std::nullopt;
}

namespace {

std::vector<AppMenuItem::Args> rowsOf(const std::vector<ViewPtr>& items) {
  std::vector<AppMenuItem::Args> rows;
  for (auto& item : items) {
    if (auto r = AppDropdown::rowOf(*item)) rows.push_back(std::move(*r));
  }
  return rows;
}

bool matches(const AppMenuItem::Args& row, const std::string& lowerQuery) {
  auto has = [&](const std::optional<std::string>& t) {
    return t && toLowerText(*t).find(lowerQuery) != std::string::npos;
  };
  return has(row.label) || has(row.description) || has(row.note);
}

}  // namespace

double AppDropdown::panelWidth(double textScale, const Args& a) {
  std::vector<AppMenuItem::Args> rows = rowsOf(a.items);
  if (a.header || rows.size() > kSearchThreshold) return a.width;
  for (auto& item : a.items) {
    if (!dynamic_cast<const AppMenuDivider*>(item.get()) && !rowOf(*item)) return a.width;
  }
  std::optional<double> fitted = AppMenuItem::fitWidth(textScale, rows);
  if (!fitted) return a.width;
  return std::min(std::max(*fitted, kFittedMinimum), a.width);
}

namespace {

class AppDropdownState final : public ViewState<AppDropdown> {
 public:
  MenuController& controller() {
    if (view().args().controller) return *view().args().controller;
    if (!own_) own_ = std::make_unique<MenuController>();
    return *own_;
  }

  void didUpdate(const AppDropdown& old) override {
    if (old.args().resetKey != view().args().resetKey) clearSearch();
  }

  void dispose() override { pointer_.dispose(); }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const auto& a = view().args();
    MenuController& menu = controller();
    MenuController* enclosing = AppMenuRoot::maybeOf(context);
    MenuController* root = enclosing ? enclosing : &menu;
    std::vector<AppMenuItem::Args> rows = rowsOf(a.items);
    const bool searchable = rows.size() > AppDropdown::kSearchThreshold;
    const double width = AppDropdown::panelWidth(MediaScope::textScaleOf(context), a);
    bool glyphs = std::any_of(rows.begin(), rows.end(), [](auto& r) { return r.leading || r.icon; });

    std::vector<ViewPtr> panel;
    if (a.header) panel.push_back(make<SizedBox>({.width = width, .child = a.header}));
    if (searchable) {
      panel.push_back(make<SizedBox>(
          {.width = width,
           .child = make<AppMenuSearchField>(
               {.controller = &search_,
                .focusNode = &searchNode_,
                .onChanged = [this](const std::string& t) { setState([&] { query_ = std::string(trimWhiteSpace(t)); }); },
                .onKeyEvent = [this, root](FocusNode& n, const KeyEvent& e) { return searchKey(n, e, *root); },
                .key = Key("app-menu-search")})}));
    }
    std::vector<ViewPtr> shown;
    const std::string q = toLowerText(query_);
    for (auto& item : a.items) {
      if (q.empty()) {
        shown.push_back(item);
      } else if (auto r = AppDropdown::rowOf(*item); r && matches(*r, q)) {
        shown.push_back(item);
      }
    }
    if (!q.empty() && shown.empty()) {
      panel.push_back(make<SizedBox>(
          {.width = width,
           .height = kMenuRowExtent,
           .child = make<Padding>(
               {.padding = EdgeInsets::only(16),
                .child = make<Align>({.alignment = Alignment::centerLeft(),
                                      .child = text("No matches", AppType::body({.color = AppPalette::textSecondary()}))})})}));
    }
    for (size_t i = 0; i < shown.size(); ++i) {
      int index = int(i);
      panel.push_back(make<MouseRegion>(
          {.onEnter = [this, index](const PointerEvent&) { pointer_.enter(index); },
           .opaque = false,
           .child = std::make_shared<AppMenuRow>(
               index, &pointer_,
               std::make_shared<AppMenuRoot>(root, glyphs, make<SizedBox>({.width = width, .child = shown[i]})))}));
    }
    AppMenuStyle style = a.style ? *a.style : AppMenu::style({.maxHeight = a.maxHeight});
    if (a.alignment) style.menu.alignment = *a.alignment;
    return make<MenuAnchor>({.controller = &menu,
                             .menuChildren = panel,
                             .style = style.menu,
                             .alignmentOffset = a.alignmentOffset,
                             .consumeOutsideTap = a.consumeOutsideTap,
                             .onOpen = [this, searchable] { opened(searchable); },
                             .onClose = [this] { closed(); },
                             .builder = a.builder,
                             .child = a.child});
  }

 private:
  void opened(bool searchable) {
    if (searchable) {
      ViewBinding& b = ViewBinding::instance();
      b.addPostFrameCallback(lifetime().guard([this] {
        if (mounted() && controller().isOpen()) searchNode_.requestFocus();
      }));
      b.scheduleFrame();
    }
    if (view().args().onOpen) view().args().onOpen();
  }

  void closed() {
    if (!query_.empty() || !search_.text().empty()) {
      clearSearch();
      if (mounted()) setState();
    }
    if (view().args().onClose) view().args().onClose();
  }

  void clearSearch() {
    query_.clear();
    if (!search_.text().empty()) search_.setText("");
  }

  KeyEventResult searchKey(FocusNode& node, const KeyEvent& e, MenuController& root) {
    if (e.kind == KeyEventKind::up || !controller().isOpen()) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::escape()) {
      controller().close();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::enter()) {
      const std::string q = toLowerText(query_);
      for (auto& item : view().args().items) {
        auto r = AppDropdown::rowOf(*item);
        if (r && r->onTap && (q.empty() || matches(*r, q))) {
          auto action = r->onTap;
          root.close();
          action();
          break;
        }
      }
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowDown()) {
      (void)node;
      if (FocusNode* f = ViewBinding::instance().focusManager().primaryFocus()) f->nextFocus();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  std::unique_ptr<MenuController> own_;
  FocusNode searchNode_{"Dropdown search"};
  TextEditingController search_;
  std::string query_;
  AppMenuPointer pointer_;
};

class AppSubmenuItemState final : public ViewState<AppSubmenuItem> {
 public:
  void didChangeDependencies() override {
    const AppMenuRow* row = AppMenuRow::maybeOf(context());
    AppMenuPointer* pointer = row ? row->pointer() : nullptr;
    rowIndex_ = row ? row->index() : -1;
    if (pointer == listened_) return;
    sub_.cancel();
    listened_ = pointer;
    if (pointer) sub_ = lifetime().listen(*pointer, [this] { pointerMoved(); });
  }

  void dispose() override {
    closeTimer_.cancel();
    sub_.cancel();
  }

  ViewPtr build(BuildContext&) override {
    const auto& a = view().args();
    std::vector<ViewPtr> children;
    for (auto& child : a.children) {
      if (dynamic_cast<const AppMenuDivider*>(child.get())) {
        children.push_back(child);
      } else {
        children.push_back(make<MouseRegion>(
            {.onEnter = [this](const PointerEvent&) { cancelClose(); }, .opaque = false, .child = child}));
      }
    }
    return make<AppDropdown>({.items = children,
                              .controller = &menu_,
                              .width = a.width,
                              .maxHeight = 480,
                              .alignment = Alignment::topRight(),
                              .alignmentOffset = {2, -5},
                              .consumeOutsideTap = false,
                              .onOpen = [this] { setState([&] { open_ = true; }); },
                              .onClose = [this] { markClosed(); },
                              .builder = [this](BuildContext&, MenuController&) { return anchorRow(); }});
  }

 private:
  ViewPtr anchorRow() {
    AppMenuItem::Args row = view().row();
    row.highlighted = open_;
    row.onTap = [this] { menu_.isOpen() ? menu_.close() : menu_.open(); };
    return make<MouseRegion>({.onHover =
                                  [this](const PointerEvent&) {
                                    cancelClose();
                                    if (!menu_.isOpen()) menu_.open();
                                  },
                              .opaque = false,
                              .child = make<AppMenuItem>(std::move(row))});
  }

  void pointerMoved() {
    if (!listened_) return;
    if (listened_->index() == rowIndex_) {
      cancelClose();
    } else if (open_ && !closePending_) {
      closePending_ = true;
      closeTimer_ = lifetime().startTimer(AppSubmenuItem::kCloseDelay, [this] {
        closePending_ = false;
        if (mounted() && menu_.isOpen()) menu_.close();
      });
    }
  }

  void cancelClose() {
    closeTimer_.cancel();
    closePending_ = false;
  }

  void markClosed() {
    cancelClose();
    if (mounted()) setState([&] { open_ = false; });
  }

  MenuController menu_;
  bool open_ = false;
  bool closePending_ = false;
  Timer closeTimer_;
  ListenerSubscription sub_;
  AppMenuPointer* listened_ = nullptr;
  int rowIndex_ = -1;
};

}  // namespace

std::unique_ptr<State> AppDropdown::createState() const { return std::make_unique<AppDropdownState>(); }
std::unique_ptr<State> AppSubmenuItem::createState() const { return std::make_unique<AppSubmenuItemState>(); }

AppMenuItem::Args AppSubmenuItem::row() const {
  return {.closeOnTap = false,
          .icon = a_.icon,
          .label = a_.label,
          .trailing = a_.trailing,
          .focusNode = a_.focusNode,
          .onTap = [] {},
          .key = a_.rowKey};
}

}  // namespace corvane
