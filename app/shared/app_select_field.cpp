#include "app/shared/app_select_field.h"

#include <cmath>

#include "app/core/text_units.h"
#include "app/shared/app_surface.h"
#include "app/shared/semantics_props.h"
#include "app/shared/text_measure.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
using namespace ui;

namespace {

bool isEnter(const KeyEvent& e) { return e.logical == LogicalKey::enter(); }

bool modifierHeld(const HardwareKeyboard& kb) {
  return kb.isControlPressed() || kb.isPressed(LogicalKey::altLeft()) || kb.isPressed(LogicalKey::altRight()) ||
         kb.isPressed(LogicalKey::metaLeft()) || kb.isPressed(LogicalKey::metaRight());
}

bool hasControl(const std::string& s) {
  for (unsigned char ch : s) {
    if (ch < 32 || ch == 127) return true;
  }
  return false;
}

bool contains(const std::optional<std::string>& text, const std::string& lowerQuery) {
  return text && toLowerText(*text).find(lowerQuery) != std::string::npos;
}

class SelectFieldState final : public ViewState<SelectFieldView> {
 public:
  const SelectFieldConfig& c() const { return view().config(); }

  void dispose() override { nodes_.clear(); }

  void didUpdate(const SelectFieldView&) override {
    bool lost = false;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (indexOf(it->first)) {
        ++it;
        continue;
      }
      if (it->second->hasFocus() || (pending_ && c().equal(*pending_, it->first))) lost = true;
      if (pending_ && c().equal(*pending_, it->first)) pending_.reset();
      it = nodes_.erase(it);
    }
    if (menu_.isOpen() && lost) {
      buffer_.clear();
      lastKey_.reset();
      if (auto current = currentIndex()) {
        focusOption(*current);
      } else {
        menu_.close();
      }
    }
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    const double scale = MediaScope::textScaleOf(context);
    const bool open = menu_.isOpen();
    std::vector<ViewPtr> rows = open ? listRows(context, scale) : std::vector<ViewPtr>{};
    double rowWidth = open ? rowWidthFor(scale) : 0;
    double dx = c().alignMenuEnd ? std::min(0.0, anchorWidth() - rowWidth) : 0;
    return make<MenuAnchor>({.controller = &menu_,
                             .menuChildren = rows,
                             .style = AppMenu::style({.maxHeight = SelectFieldView::kListMaxHeight}).menu,
                             .alignmentOffset = {dx, 6},
                             .onClose = [this] { closed(); },
                             .builder = [this](BuildContext& ctx, MenuController&) { return face(ctx); }});
  }

 private:
  // ---- options ----
  bool filtered() const { return c().options.size() > SelectFieldView::kFilterThreshold; }

  std::optional<size_t> indexOf(const std::any& v) const {
    for (size_t i = 0; i < c().options.size(); ++i) {
      if (c().equal(c().options[i].value, v)) return i;
    }
    return std::nullopt;
  }
  std::optional<size_t> selectedIndex() const { return indexOf(c().value); }
  // The option equal to the value, else the first.
  std::optional<size_t> currentIndex() const {
    if (auto s = selectedIndex()) return s;
    if (c().options.empty()) return std::nullopt;
    return 0;
  }
  std::vector<size_t> shown() const {
    std::vector<size_t> out;
    std::string q = toLowerText(query_);
    for (size_t i = 0; i < c().options.size(); ++i) {
      const auto& o = c().options[i];
      if (!filtered() || q.empty() || contains(o.label, q) || contains(o.description, q) || contains(o.detail, q)) {
        out.push_back(i);
      }
    }
    return out;
  }
  FocusNode& nodeFor(size_t i) {
    const std::any& v = c().options[i].value;
    for (auto& [value, node] : nodes_) {
      if (c().equal(value, v)) return *node;
    }
    nodes_.emplace_back(v, std::make_unique<FocusNode>("Select option"));
    return *nodes_.back().second;
  }
  FocusNode* existingNodeFor(const std::any& v) {
    for (auto& [value, node] : nodes_) {
      if (c().equal(value, v)) return node.get();
    }
    return nullptr;
  }
  FocusNode& faceNode() { return c().focusNode ? *c().focusNode : faceNode_; }
  bool anyLeading() const {
    for (auto& o : c().options) {
      if (o.leading) return true;
    }
    return false;
  }

  // ---- widths ----
  double anchorWidth() const { return c().width ? *c().width : (std::isfinite(parentMaxWidth_) ? parentMaxWidth_ : 0); }

  double rowWidthFor(double scale) {
    std::string hash = std::to_string(scale) + (anyLeading() ? "|L" : "|-");
    if (c().textStyle) {
      hash += "|" + c().textStyle->fontFamily.value_or("") + std::to_string(c().textStyle->fontSize.value_or(0)) +
              std::to_string(c().textStyle->fontWeight.value_or(0));
    }
    for (auto& o : c().options) {
      hash += "\x1f" + o.label + "\x1e" + o.detail.value_or("") + "\x1e" + o.description.value_or("");
    }
    if (hash != widthHash_) {
      std::vector<AppMenuItem::Args> measure;
      for (auto& o : c().options) {
        measure.push_back({.reserveGlyph = anyLeading(),
                           .label = o.label,
                           .note = o.detail,
                           .description = o.description,
                           .textStyle = c().textStyle,
                           .selected = true});
      }
      std::optional<double> fit = AppMenuItem::fitWidth(scale, measure);
      fittedWidth_ = fit ? std::min(*fit, SelectFieldView::kFittedWidthCap) : SelectFieldView::kFallbackWidth;
      widthHash_ = hash;
    }
    return std::max({anchorWidth(), c().menuMinWidth.value_or(0), fittedWidth_});
  }

  // ---- the face ----
  ViewPtr face(BuildContext& context) {
    const bool open = menu_.isOpen();
    const bool lit = hovered_ || focused_ || open;
    const bool highContrast = MediaScope::of(context).highContrast;
    const double scale = MediaScope::textScaleOf(context);
    auto sel = selectedIndex();
    const SelectFieldConfig::Option* option = sel ? &c().options[*sel] : nullptr;

    ViewPtr content = c().child;
    double height = c().height;
    if (!content) {
      double size = c().textStyle && c().textStyle->fontSize ? *c().textStyle->fontSize : 13;
      height = std::max(c().height, size * scale * 1.4 + 12);
      TextStyle labelStyle =
          c().textStyle ? *c().textStyle : AppType::label({.color = AppPalette::textPrimary(), .fontWeight = 500});
      std::vector<ViewPtr> parts;
      if (option && option->leading) {
        parts.push_back(option->leading());
        parts.push_back(make<SizedBox>({.width = 8.0}));
      }
      parts.push_back(make<Flexible>({.child = make<Text>({.data = option ? option->label : "—",
                                                          .style = labelStyle,
                                                          .softWrap = false,
                                                          .overflow = TextOverflow::ellipsis,
                                                          .maxLines = 1})}));
      if (option && option->detail) {
        parts.push_back(make<SizedBox>({.width = 8.0}));
        parts.push_back(make<Text>({.data = *option->detail,
                                    .style = AppType::body({.color = AppPalette::textFaint()}),
                                    .softWrap = false,
                                    .maxLines = 1}));
      }
      parts.push_back(make<Spacer>({}));
      parts.push_back(make<SizedBox>({.width = 6.0}));
      parts.push_back(make<AppIcon>({.glyph = AppGlyph::chevronDown,
                                     .size = 16,
                                     .color = lit ? AppPalette::textPrimary() : AppPalette::textSecondary()}));
      content = make<Row>({.children = parts});
    }
    Color fill = !lit ? c().fill.value_or(AppSurface::recess())
                 : c().fill ? Color::alphaBlend(AppPalette::textPrimary().withOpacity(0.05), *c().fill)
                            : AppSurface::recessHover();
    Color border = c().selected ? byBrightness(0xFF8BA9FF, 0xFF2F5BEA)
                   : highContrast ? AppPalette::textSecondary()
                                  : kTransparent;
    BoxDecoration d;
    d.color = fill;
    d.border = Border::all({border, highContrast ? 2.0 : 1.5});
    d.borderRadius = BorderRadius::circular(c().radius);
    ViewPtr box = make<DecoratedBox>(
        {.decoration = d,
         .child = make<Padding>({.padding = c().padding, .child = make<Center>({.heightFactor = 1.0, .child = content})})});
    box = make<SizedBox>({.width = c().width, .height = height, .child = box});
    if (c().semanticLabel) {
      std::string value = option ? option->label + (option->detail ? ", " + *option->detail : "")
                                 : c().emptyLabel.value_or("No selection");
      uint64_t flags = buttonFlags(true, c().selected) | bit(SemanticsFlag::hasExpandedState) |
                       (open ? bit(SemanticsFlag::isExpanded) : 0);
      box = make<Semantics>({.properties = semanticsOf({.label = c().semanticLabel, .value = value, .flags = flags,
                                                        .container = true}),
                             .child = excludeSemantics(box)});
    } else {
      box = make<Semantics>({.properties = semanticsOf({.flags = buttonFlags(true)}), .child = box});
    }
    ViewPtr interactive = make<Focus>(
        {.focusNode = &faceNode(),
         .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return faceKey(e); },
         .onFocusChange = [this](bool f) { setState([&] { focused_ = f; }); },
         .child = make<MouseRegion>({.onEnter = [this](const PointerEvent&) { setHovered(true); },
                                     .onExit = [this](const PointerEvent&) { setHovered(false); },
                                     .cursor = MouseCursor::click,
                                     .child = make<GestureDetector>({.onTap = [this] { toggle(); },
                                                                     .behavior = HitTestBehavior::opaque,
                                                                     .child = box})})});
    if (c().width) return interactive;
    return make<LayoutBuilder>({.builder = [this, interactive](BuildContext&, const BoxConstraints& bc) {
      parentMaxWidth_ = bc.maxWidth;
      return interactive;
    }});
  }

  void setHovered(bool h) {
    if (h != hovered_) setState([&] { hovered_ = h; });
  }

  KeyEventResult faceKey(const KeyEvent& e) {
    if (menu_.isOpen()) return typeAhead(e);
    if (e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    if (e.logical == LogicalKey::enter() || e.logical == LogicalKey::space()) {
      toggle();
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowDown() || e.logical == LogicalKey::arrowUp()) {
      open();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  // ---- opening and closing ----
  void toggle() {
    if (menu_.isOpen()) {
      menu_.close();
    } else {
      open();
    }
  }

  void resetTransient() {
    buffer_.clear();
    lastKey_.reset();
    pending_.reset();
    query_.clear();
    if (!filterText_.text().empty()) filterText_.setText("");
  }

  void open() {
    if ((c().options.empty() && !c().emptyLabel) || menu_.isOpen()) return;
    resetTransient();
    menu_.open();
    setState();
    if (filtered()) {
      afterFrame([this] {
        if (mounted() && menu_.isOpen()) filterNode_.requestFocus();
      });
    } else if (auto current = currentIndex()) {
      focusOption(*current, true);
    }
  }

  void closed() {
    resetTransient();
    if (mounted()) setState();
  }

  void choose(size_t i) {
    std::any value = c().options[i].value;
    menu_.close();
    faceNode().requestFocus();
    if (!c().equal(value, c().value)) c().onChanged(value);
  }

  void afterFrame(std::function<void()> fn) {
    ViewBinding& b = ViewBinding::instance();
    b.addPostFrameCallback(lifetime().guard(std::move(fn)));
    b.scheduleFrame();
  }

  // ---- focus ----
  std::optional<size_t> highlighted() {
    std::vector<size_t> s = shown();
    for (size_t i : s) {
      FocusNode* n = existingNodeFor(c().options[i].value);
      if (n && n->hasPrimaryFocus()) return i;
    }
    if (pending_) {
      for (size_t i : s) {
        if (c().equal(c().options[i].value, *pending_)) return i;
      }
    }
    return std::nullopt;
  }

  void focusOption(size_t i, bool afterLayout = false) {
    pending_ = c().options[i].value;
    FocusNode& node = nodeFor(i);
    if (!afterLayout && !frameWaiting_ && node.context()) {
      node.requestFocus();
      ensureVisible(*node.context());
      return;
    }
    if (frameWaiting_) return;
    frameWaiting_ = true;
    afterFrame([this] {
      frameWaiting_ = false;
      if (!mounted() || !menu_.isOpen() || !pending_) return;
      if (FocusNode* n = existingNodeFor(*pending_); n && n->context()) {
        n->requestFocus();
        ensureVisible(*n->context());
      }
    });
  }

  // ---- keys ----
  KeyEventResult typeAhead(const KeyEvent& e) {
    if (!menu_.isOpen() || e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    const HardwareKeyboard& kb = ViewBinding::instance().focusManager().keyboard();
    if (modifierHeld(kb)) return KeyEventResult::ignored;
    if (!kb.isShiftPressed()) {
      if (e.logical == LogicalKey::escape()) {
        menu_.close();
        faceNode().requestFocus();
        return KeyEventResult::handled;
      }
      if (isEnter(e)) {
        if (auto h = highlighted()) choose(*h);
        return KeyEventResult::handled;
      }
    }
    std::string ch = e.character ? toLowerText(*e.character) : "";
    if (ch.empty() || hasControl(ch)) {
      buffer_.clear();
      return KeyEventResult::ignored;
    }
    if (!lastKey_ || e.timeStamp < *lastKey_ || e.timeStamp - *lastKey_ > SelectFieldView::kTypeAheadWindow) {
      buffer_.clear();
    }
    if (ch == " " && buffer_.empty()) return KeyEventResult::ignored;
    lastKey_ = e.timeStamp;
    const bool extending = !buffer_.empty() && buffer_ != ch;
    buffer_ = extending ? buffer_ + ch : ch;
    std::vector<size_t> s = shown();
    if (s.empty()) return KeyEventResult::handled;
    size_t start = 0;
    if (auto h = highlighted()) {
      size_t at = size_t(std::find(s.begin(), s.end(), *h) - s.begin());
      start = extending ? at : (at + 1) % s.size();
    }
    for (size_t k = 0; k < s.size(); ++k) {
      size_t i = s[(start + k) % s.size()];
      std::string label = toLowerText(trimLeading(c().options[i].label));
      if (label.rfind(buffer_, 0) == 0) {
        focusOption(i);
        break;
      }
    }
    return KeyEventResult::handled;
  }

  static std::string trimLeading(const std::string& s) {
    std::string_view trimmed = trimWhiteSpace(s);
    // Only the leading side: keep what follows the trimmed text.
    size_t start = size_t(trimmed.data() - s.data());
    return trimmed.empty() ? std::string() : s.substr(start);
  }

  KeyEventResult filterKey(const KeyEvent& e) {
    if (!menu_.isOpen() || e.kind == KeyEventKind::up) return KeyEventResult::ignored;
    std::vector<size_t> s = shown();
    if (e.logical == LogicalKey::escape()) {
      menu_.close();
      faceNode().requestFocus();
      return KeyEventResult::handled;
    }
    if (isEnter(e)) {
      if (!query_.empty()) {
        if (!s.empty()) choose(s.front());
      } else if (auto sel = selectedIndex()) {
        choose(*sel);
      } else if (!s.empty()) {
        choose(s.front());
      }
      return KeyEventResult::handled;
    }
    if (e.logical == LogicalKey::arrowDown() || e.logical == LogicalKey::arrowUp()) {
      if (!s.empty()) focusOption(e.logical == LogicalKey::arrowDown() ? s.front() : s.back());
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  // ---- the list ----
  ViewPtr messageRow(const std::string& text, double height) {
    return make<SizedBox>(
        {.height = height,
         .child = make<Padding>({.padding = EdgeInsets::only(16),
                                 .child = make<Align>({.alignment = Alignment::centerLeft(),
                                                       .child = make<Text>({.data = text,
                                                                            .style = AppType::body(
                                                                                {.color = AppPalette::textSecondary()}),
                                                                            .maxLines = 1})})})});
  }

  std::vector<ViewPtr> listRows(BuildContext&, double scale) {
    std::vector<ViewPtr> rows;
    const double width = rowWidthFor(scale);
    if (filtered()) {
      rows.push_back(make<SizedBox>(
          {.width = width,
           .child = make<AppMenuSearchField>({.controller = &filterText_,
                                              .focusNode = &filterNode_,
                                              .onChanged =
                                                  [this](const std::string& t) {
                                                    setState([&] { query_ = std::string(trimWhiteSpace(t)); });
                                                  },
                                              .onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return filterKey(e); },
                                              .key = Key("app-select-filter"),
                                              .textStyle = c().textStyle})}));
    }
    if (c().options.empty() && c().emptyLabel) {
      rows.push_back(make<SizedBox>({.width = width, .child = messageRow(*c().emptyLabel, AppMenuRowMetrics{}.extent())}));
      return rows;
    }
    std::vector<size_t> s = shown();
    if (!query_.empty() && s.empty()) {
      rows.push_back(make<SizedBox>({.width = width, .child = messageRow("No matches", kMenuRowExtent)}));
    }
    const bool leading = anyLeading();
    auto sel = selectedIndex();
    for (size_t i : s) {
      const auto& o = c().options[i];
      std::function<void()> tap;
      if (o.enabled) tap = [this, i] { choose(i); };
      ViewPtr lead = o.leading ? o.leading() : nullptr;
      ViewPtr item = make<AppMenuItem>({.closeOnTap = true,
                                        .reserveGlyph = leading,
                                        .label = o.label,
                                        .note = o.detail,
                                        .focusNode = &nodeFor(i),
                                        .description = o.description,
                                        .leading = lead,
                                        .textStyle = c().textStyle,
                                        .selected = sel == i,
                                        .onTap = tap});
      rows.push_back(make<Focus>({.onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return typeAhead(e); },
                                  .canRequestFocus = false,
                                  .skipTraversal = true,
                                  .child = make<SizedBox>({.width = width, .child = item}),
                                  .key = o.key}));
    }
    return rows;
  }

  MenuController menu_;
  FocusNode faceNode_{"Select field"};
  FocusNode filterNode_{"Select filter"};
  TextEditingController filterText_;
  std::vector<std::pair<std::any, std::unique_ptr<FocusNode>>> nodes_;
  std::string query_;
  std::string buffer_;
  std::optional<std::chrono::microseconds> lastKey_;
  std::optional<std::any> pending_;
  bool frameWaiting_ = false;
  bool hovered_ = false;
  bool focused_ = false;
  double parentMaxWidth_ = kInfinity;
  std::string widthHash_;
  double fittedWidth_ = SelectFieldView::kFallbackWidth;
};

}  // namespace

std::unique_ptr<State> SelectFieldView::createState() const { return std::make_unique<SelectFieldState>(); }

double SelectFieldView::fitWidth(BuildContext& context, const std::vector<std::string>& labels,
                                 std::optional<TextStyle> textStyle) {
  TextStyle style = textStyle ? *textStyle : AppType::label({.color = AppPalette::textPrimary(), .fontWeight = 500});
  const double scale = MediaScope::textScaleOf(context);
  double widest = 0;
  for (auto& l : labels) widest = std::max(widest, singleLineWidth(l, style, scale));
  const double border = MediaScope::of(context).highContrast ? 2 : 1.5;
  return std::ceil(widest) + 18 + 6 + 16 + 2 * border;
}

}  // namespace corvane
