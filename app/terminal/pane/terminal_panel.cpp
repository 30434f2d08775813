#include "app/terminal/pane/terminal_panel.h"

#include <cmath>

#include "app/core/corvane_file_store.h"
#include "app/platform/environment.h"
#include "app/shared/app_theme.h"
#include "app/terminal/pane/dial_list_scroll.h"
#include "app/terminal/pane/pane_opacity.h"
#include "app/terminal/pane/terminal_composer.h"
#include "app/terminal/pane/terminal_control_banner.h"
#include "app/terminal/pane/terminal_edit_actions.h"
#include "app/terminal/pane/terminal_find_bar.h"
#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_pane_header.h"
#include "app/terminal/pane/terminal_passage_hint.h"
#include "app/terminal/pane/terminal_theme.h"
#include "app/terminal/remote_media_download.h"
#include "app/terminal/terminal_link_opener.h"
#include "app/terminal/terminal_links.h"
#include "app/terminal/terminal_passage_desk.h"
#include "app/terminal/terminal_row_remap.h"
#include "ui/gestures/pointer_event.h"
#include "ui/widgets/focus_scope.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ui::LogicalKey;

constexpr auto kBlinkPeriod = 500ms;

// The first code point of UTF-8 text (0 when there is none).
bool isEditingKey(LogicalKey k) {
  return k == LogicalKey::backspace() || k == LogicalKey::deleteKey() || k == LogicalKey::tab() ||
         k == LogicalKey::escape() || k == LogicalKey::space() || k == LogicalKey::arrowUp() ||
         k == LogicalKey::arrowDown() || k == LogicalKey::arrowLeft() || k == LogicalKey::arrowRight();
}

char32_t firstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  if (static_cast<int>(s.size()) <= extra) return 0xFFFD;
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0x3F);
  return c;
}

}  // namespace

std::optional<TerminalKeyEvent> terminalKeyEventFor(const ui::KeyEvent& e, const ui::HardwareKeyboard& kb) {
  TerminalKeyEvent out{.shift = kb.isShiftPressed(), .ctrl = kb.isControlPressed(), .alt = kb.isAltPressed()};
  static const std::pair<LogicalKey, TerminalKey> table[] = {
      {LogicalKey::enter(), TerminalKey::enter},    {LogicalKey::backspace(), TerminalKey::backspace},
      {LogicalKey::tab(), TerminalKey::tab},        {LogicalKey::escape(), TerminalKey::escape},
      {LogicalKey::arrowUp(), TerminalKey::up},     {LogicalKey::arrowDown(), TerminalKey::down},
      {LogicalKey::arrowLeft(), TerminalKey::left}, {LogicalKey::arrowRight(), TerminalKey::right},
      {LogicalKey::home(), TerminalKey::home},      {LogicalKey::end(), TerminalKey::end},
      {LogicalKey::pageUp(), TerminalKey::pageUp},  {LogicalKey::pageDown(), TerminalKey::pageDown},
      {LogicalKey::deleteKey(), TerminalKey::del},
  };
  for (const auto& [logical, key] : table) {
    if (e.logical == logical) {
      out.key = key;
      return out;
    }
  }
  // With Ctrl or Alt the key's own letter counts (the typed text may be a
  // control character or nothing).
  if ((out.ctrl || out.alt) && e.logical.id < 0x110000 && e.logical.id > 0) {
    out.character = static_cast<char32_t>(e.logical.id);
    return out;
  }
  if (e.character && !e.character->empty()) {
    char32_t c = firstCodePoint(*e.character);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    out.character = c;
    out.shift = false;  // the text already says what Shift made of the key
    return out;
  }
  return std::nullopt;
}

namespace {

class TerminalPanelState;

// A reading position: an anchor at column 0 of the top row, with the part of
// that row scrolled past, in one buffer of one stream.
class ReadingBookmark final : public TerminalReadingBookmark, public std::enable_shared_from_this<ReadingBookmark> {
 public:
  ReadingBookmark(TerminalPanelState* pane, std::shared_ptr<bool> paneAlive, const TerminalBuffer* buffer,
                  TerminalAnchor anchor, double fraction, bool atEnd, std::optional<std::string> stream,
                  std::string lineText)
      : pane_(pane),
        paneAlive_(std::move(paneAlive)),
        buffer_(buffer),
        anchor_(anchor),
        fraction_(fraction),
        atEnd_(atEnd),
        stream_(std::move(stream)),
        lineText_(std::move(lineText)) {}
  bool valid() const override;
  bool restore() override;
  void release() override;
  // The line to show at the top, or none for the end.
  std::optional<double> topLine() const;
  bool atEnd() const { return atEnd_; }

 private:
  TerminalPanelState* pane_;
  std::shared_ptr<bool> paneAlive_;
  const TerminalBuffer* buffer_;
  TerminalAnchor anchor_;
  double fraction_;
  bool atEnd_;
  std::optional<std::string> stream_;
  std::string lineText_;
  bool released_ = false, restored_ = false;
  friend class TerminalPanelState;
};

class TerminalPanelState final : public ui::ViewState<TerminalPanel>, public TerminalPaneView {
  friend class ReadingBookmark;

 public:
  void initState() override {
    session_ = view().args().session;
    viewTerminal_ = &session_->terminal();
    attach(*session_);
    wasInputBlocked_ = inputBlocked();
    statusSeen_ = session_->status();
    fontSub_ = lifetime().listen(terminalFontSource(), [this] { onFontChanged(); });
    themeSub_ = lifetime().listen(terminalThemeStore(), [this] { setState(); });
    focusSub_ = lifetime().listen(terminalFocus_, [this] { handleFocusChange(); });
    composerFocusSub_ = lifetime().listen(composerFocus_, [this] { handleComposerFocusChange(); });
    linkOpener_ = std::make_unique<TerminalLinkOpener>(TerminalLinkOpenerArgs{
        .launch = view().args().launchLink,
        .home = Environment::process().get(
#ifdef _WIN32
            "USERPROFILE"
#else
            "HOME"
#endif
            ),
#ifdef _WIN32
        .windowsPaths = true,
#endif
    });
    desk_ = std::make_unique<TerminalPassageDesk>(passageHost());
    afterMount(true, true, 2);
  }

  void didUpdate(const TerminalPanel& old) override {
    const TerminalPanelArgs& was = old.args();
    const TerminalPanelArgs& now = view().args();
    if (now.session != was.session) {
      closePassage(false);
      closeFind(false, false, false);
      lastFind_.reset();
      findQuery_.clear();
      findText_.setText("");
      leave(*session_);
      session_ = now.session;
      attach(*session_);
      composerFocusPending_ = false;
      selection_.reset();
      dragging_ = false;
      viewTerminal_ = &session_->terminal();
      followTail_ = true;
      cursorBlinkVisible_ = true;
      session_->setCursorBlinkPhase(true);
      afterMount(true, true, 2);
    }
    if ((was.live && !now.live) || (was.focused && !now.focused)) closePassage(false);
    if (was.live && !now.live) {
      rememberFollowTail();
      terminalFocus_.unfocus();
    }
    if (now.live && !was.live) afterMount(followTail_, true, 2);
    if (now.focused && !was.focused) claimFocusAfterFrame();
    if (now.showComposer != was.showComposer) afterMount(true, true, 2);
    syncCursorBlink();
  }

  void dispose() override {
    desk_.reset();
    passageOutputSub_.cancel();
    closeFind(false, false, false);
    findText_.dispose();
    *alive_ = false;
    for (auto& b : std::vector<std::shared_ptr<ReadingBookmark>>(bookmarks_)) b->release();
    pendingBookmark_.reset();
    dialGlide_.dispose();
    blinkTimer_.cancel();
    nudgeTimer_.cancel();
    linkOutputSub_.cancel();
    setLinkModifierListener(false);
    if (mediaToken_) mediaToken_->cancel();
    if (session_) leave(*session_);
    session_ = nullptr;
  }

  // ---- Find ----

  void find(TerminalFindAction action) override {
    const TerminalPanelArgs& a = view().args();
    if (!mounted() || !a.live || !a.focused) return;
    bool opened = false;
    if (!search_) {
      RenderTerminal* box = handle_->box;
      if (!laidOut() || box->cellSize().height <= 0) return;
      closePassage(false);
      const TerminalBuffer& b = viewTerminal_->buffer();
      const double o = box->scrollOffset(), h = box->cellSize().height;
      const size_t top = std::min(static_cast<size_t>(std::floor(o / h)), b.lineCount() ? b.lineCount() - 1 : 0);
      findMemory_ = FindMemory{&b, b.anchorAt(top, 0), o / h - std::floor(o / h), box->maxScrollOffset() - o < 1};
      TerminalCellOffset start{0, top};
      if (action != TerminalFindAction::open && lastFind_ && lastFindBuffer_ == &b) {
        if (std::optional<size_t> at = b.lineOf(*lastFind_))
          start = {lastFind_->col + (action == TerminalFindAction::next ? 1 : 0), *at};
      }
      search_ = std::make_unique<TerminalSearch>(*viewTerminal_, start);
      searchSub_ = lifetime().listen(*search_, [this] { onFindChanged(); });
      reveal_ = true;
      findText_.setText(findQuery_);
      search_->setQuery(findQuery_, findCase_);
      opened = true;
      setState();
      ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { focusFindField(true); }));
    } else if (action == TerminalFindAction::open) {
      focusFindField(true);
    }
    if (action == TerminalFindAction::next && !opened) stepFind(1);
    if (action == TerminalFindAction::previous) stepFind(-1);
  }

  void focusFindField(bool selectAll) {
    if (!search_) return;
    findFocus_.requestFocus();
    if (selectAll) {
      const int n = ui::TextEditingValue{.text = findText_.text()}.length();
      findText_.setValue({.text = findText_.text(), .selection = {0, n}});
    }
  }

  void stepFind(int delta) {
    reveal_ = true;
    if (search_) search_->step(delta);
  }

  void queryFind(const std::string& text, bool caseSensitive) {
    findQuery_ = text;
    const bool caseChanged = caseSensitive != findCase_;
    findCase_ = caseSensitive;
    reveal_ = true;
    if (search_) search_->setQuery(text, caseSensitive);
    if (caseChanged) setState();
  }

  void onFindChanged() {
    if (!mounted() || !view().args().live || !search_) return;
    std::optional<std::pair<TerminalCellPos, TerminalCellPos>> hit;
    std::optional<TerminalMatchRange> m = search_->match();
    if (m) hit = std::make_pair(TerminalCellPos{m->begin.y, m->begin.x}, TerminalCellPos{m->end.y, m->end.x});
    RenderTerminal* box = handle_->box;
    std::optional<double> target;
    if (reveal_ && search_->hasSnapshot() && m && box && box->cellSize().height > 0) {
      reveal_ = false;
      const double h = box->cellSize().height, o = box->scrollOffset();
      const double viewH = box->size().height;
      const double top = static_cast<double>(m->begin.y) * h + 10, bottom = static_cast<double>(m->end.y + 1) * h + 10;
      double next = o;
      if (top < o + 10) {
        next = top - 10;
      } else if (bottom > o + viewH - 10) {
        next = bottom - viewH + 10;
      }
      next = std::clamp(next, 0.0, box->maxScrollOffset());
      if (next != o) target = next;
    }
    setState([this, hit, target, box] {
      findHit_ = hit;
      if (target) {
        scrollOffset_ = *target;
        followTail_ = box->maxScrollOffset() - *target < 1;
      }
    });
  }

  // Closes the find; `restore` returns the view to where the find opened.
  void closeFind(bool restore = true, bool focus = true, bool rebuild = true) {
    if (!search_) return;
    if (std::optional<TerminalMatchRange> m = search_->match()) {
      const TerminalBuffer& b = viewTerminal_->buffer();
      lastFind_ = b.anchorAt(m->begin.y, m->begin.x);
      lastFindBuffer_ = &b;
    }
    searchSub_.cancel();
    search_->dispose();
    retiredSearch_ = std::move(search_);  // the bar may still hold it until it rebuilds
    findHit_.reset();
    RenderTerminal* box = handle_->box;
    if (restore && findMemory_ && findMemory_->buffer == &viewTerminal_->buffer() && box) {
      if (findMemory_->atBottom) {
        followTail_ = true;
      } else {
        std::optional<size_t> line = findMemory_->buffer->lineOf(findMemory_->top);
        followTail_ = false;
        scrollOffset_ = line ? std::clamp((static_cast<double>(*line) + findMemory_->fraction) * box->cellSize().height,
                                          0.0, box->maxScrollOffset())
                             : 0;
      }
    }
    findMemory_.reset();
    if (rebuild) setState();
    if (focus) terminalFocus_.requestFocus();
  }

  // ---- Desk dial and reading bookmarks ----

  void scroll(int phase, int dy, int velocity) override {
    if (phase == 0) cancelDialInertia();
    if (dy != 0) applyDialDelta(-dy * DialInertia::kPixelsPerStep);
    if (phase == 2) startDialInertia(velocity);
  }

  bool showLatestReading() override {
    if (!readingAllowed() || viewTerminal_->altScreenActive() || session_->terminal().altScreenActive()) return false;
    cancelDialInertia();
    pendingBookmark_.reset();
    setState([this] { followTail_ = true; });
    return true;
  }

  std::shared_ptr<TerminalReadingBookmark> bookmarkReading() override {
    RenderTerminal* box = handle_->box;
    if (!readingAllowed() || box->cellSize().height <= 0) return nullptr;
    cancelDialInertia();
    if (pendingBookmark_) pendingBookmark_->release();
    const TerminalBuffer& b = viewTerminal_->buffer();
    const double o = box->scrollOffset(), h = box->cellSize().height;
    const double top = std::floor(o / h);
    const size_t line = std::min(static_cast<size_t>(std::max(top, 0.0)), b.lineCount() ? b.lineCount() - 1 : 0);
    auto mark =
        std::make_shared<ReadingBookmark>(this, alive_, &b, b.anchorAt(line, 0), o / h - top,
                                          box->maxScrollOffset() - o <= 2, session_->streamId(), b.lineText(line));
    bookmarks_.push_back(mark);
    return mark;
  }

  // Gives the pane its input focus when it is the focused pane.
  bool focusInput() override {
    if (!mounted() || !laidOut()) return false;
    return claimFocus(true);
  }

  ui::ViewPtr build(ui::BuildContext& context) override {
    syncTerminal();
    const CorvanePalette palette = AppTheme::surfacePalette();
    AppTheme::watch(context);
    TerminalFontScope::watch(context);
    const TerminalTheme& theme = terminalScreenThemeFor(palette, terminalThemeStore().value());
    const double opacity = PaneOpacity::of(context);
    const TerminalPanelArgs& a = view().args();
    auto terminalView = ui::make<TerminalView>(TerminalViewArgs{
        .terminal = viewTerminal_,
        .theme = &theme,
        .font = &terminalFontSource().font(),
        .textScale = 1,
        .padding = 10,
        .scrollOffset = followTail_ ? std::nullopt : std::optional<double>(scrollOffset_),
        .selection = selection_,
        .findHighlight = findHit_,
        .passage = passageHighlight_,
        .linkSpans = linkSpans_,
        .cursorVisible = true,
        .focused = terminalFocus_.hasFocus(),
        .backgroundOpacity = opacity,
        .outputRepaintInterval = a.outputRepaintInterval,
        .onViewport = [this](int cols, int rows) { onViewport(cols, rows); },
        .handle = handle_,
        .key = ui::Key("terminal-view:" + std::to_string(viewKey_)),
    });
    auto pointer = ui::make<ui::Listener>(ui::ListenerArgs{
        .onPointerDown = [this](const ui::PointerEvent& e) { onPointerDown(e); },
        .onPointerMove = [this](const ui::PointerEvent& e) { onPointerMove(e); },
        .onPointerUp =
            [this](const ui::PointerEvent& e) {
              dragging_ = false;
              onLinkTapUp(e.localPosition);
            },
        .onPointerHover = [this](const ui::PointerEvent& e) { hoverLink(e.localPosition); },
        .onPointerSignal = [this](const ui::PointerEvent& e) { onScroll(e); },
        .behavior = ui::HitTestBehavior::opaque,
        .child = terminalView,
    });
    auto focus = ui::make<TerminalEditActions>(TerminalEditActions::Args{
        .focusNode = &terminalFocus_,
        .copy = [this] { copySelection().ignore(); },
        .paste = [this] { paste().ignore(); },
        .child = ui::make<ui::Focus>(ui::Focus::Args{
            .focusNode = &terminalFocus_,
            .autofocus = a.focused && a.live && !showsComposer(),
            .onKeyEvent = [this](ui::FocusNode& n, const ui::KeyEvent& e) { return onTerminalKey(n, e); },
            .child = pointer,
        }),
    });
    listenForLinkRefresh();
    auto cursor = ui::make<ui::MouseRegion>(ui::MouseRegionArgs{
        .onExit = [this](const ui::PointerEvent&) { hoverLink(std::nullopt); },
        .cursor = hoveredLink_ && linkModifierPressed() ? ui::MouseCursor::click
                  : inputBlocked()                      ? ui::MouseCursor::basic
                                                        : ui::MouseCursor::text,
        .opaque = false,
        .child = focus,
    });
    std::vector<ui::ViewPtr> body{ui::Positioned::fill(cursor)};
    if (hoveredLink_ && linkAnchor_) body.push_back(linkTooltipView());
    const bool blocked = inputBlocked();
    if (desk_ && desk_->selectionOpen() && !blocked) {
      body.push_back(ui::make<ui::Positioned>(
          {.left = 0.0,
           .top = 0.0,
           .right = 0.0,
           .child = ui::make<TerminalPassageHint>({.text = desk_->hintText(),
                                                   .action = desk_->hintAction(),
                                                   .onAction = [this] { closePassage(true); }})}));
    }
    if (blocked || (takingControl_ && sessionOpening())) {
      std::optional<std::string> holder;
      if (session_->takenBy() && !session_->takenBy()->name.empty()) holder = session_->takenBy()->name;
      body.push_back(ui::make<ui::Positioned>(
          {.left = 0.0,
           .top = 0.0,
           .right = 0.0,
           .child = ui::make<ui::Listener>(ui::ListenerArgs{
               .onPointerDown = [this](const ui::PointerEvent&) { autoTakeControl(); },
               .child = ui::make<ui::MouseRegion>(ui::MouseRegionArgs{
                   .cursor = ui::MouseCursor::basic,
                   .child = ui::make<TerminalControlBanner>(TerminalControlBanner::Args{
                       .taking = !blocked,
                       .nudged = nudged_,
                       .holder = holder,
                       .onTakeControl = blocked ? std::function<void()>([this] { takeControl().ignore(); })
                                                : std::function<void()>()})})})}));
    }
    if (std::optional<ui::ViewPtr> badges = transferBadges()) body.push_back(*badges);
    ui::ViewPtr stack = ui::make<ui::Stack>({.fit = ui::StackFit::expand, .children = std::move(body)});
    std::vector<ui::ViewPtr> column;
    ui::ViewPtr findBar;
    if (search_) {
      findBar = ui::make<ui::ConstrainedBox>(
          {.constraints = {0, 380, 0, ui::kInfinity},
           .child = ui::make<TerminalFindBar>(
               TerminalFindBar::Args{.search = search_.get(),
                                     .query = findQuery_,
                                     .caseSensitive = findCase_,
                                     .readOnly = a.inputDisabled || !session_->acceptsInput(),
                                     .onQuery = [this](const std::string& q, bool c) { queryFind(q, c); },
                                     .onStep = [this](int d) { stepFind(d); },
                                     .onClose = [this] { closeFind(); },
                                     .onFocus = a.onFocusPane,
                                     .fieldFocus = &findFocus_,
                                     .controller = &findText_})});
    }
    if (a.showHeader) {
      column.push_back(headerStrip(context, findBar));
      column.push_back(ui::make<ui::SizedBox>({.height = 1.0, .child = ui::coloredBox(AppPalette::divider())}));
    } else if (findBar) {
      column.push_back(ui::make<ui::Padding>(
          {.padding = ui::EdgeInsets::symmetric(8, 4),
           .child = ui::make<ui::Align>({.alignment = ui::Alignment::centerRight(), .child = findBar})}));
    }
    if (std::optional<GridNote> note = gridNote()) {
      const bool picks = a.showHeader && !a.inputDisabled && modelPickerSupports(session_->options().engine);
      column.push_back(ui::make<PaneModelNote>(
          {.note = *note, .onPick = picks ? a.header.onPickModel : std::function<void()>()}));
    }
    if (a.notice && a.notice->banner && !blocked && !takingControl_) {
      column.push_back(ui::make<TerminalControlBanner>(
          TerminalControlBanner::Args{.notice = a.notice, .key = ui::Key("pane-notice-banner")}));
    }
    const bool composer = showsComposer();
    const bool grip = !a.hideComposerGrip && a.onToggleComposer &&
                      ((a.header.machine && !a.header.machine->local) || pendingInputWaiting());
    if (!column.empty() || composer || grip) {
      column.push_back(ui::make<ui::Expanded>({.child = stack}));
      if (grip) {
        column.push_back(ui::coloredBox(PaneOpacity::fill(context, AppPalette::windowBg()),
                                        ui::make<ComposerGrip>({.shown = composer, .onToggle = a.onToggleComposer})));
      }
      if (composer) {
        const TerminalSessionOptions& o = session_->options();
        column.push_back(ui::coloredBox(
            AppPalette::windowBg(),
            ui::make<TerminalComposer>({.session = session_,
                                        .focusNode = &composerFocus_,
                                        .enabled = !a.inputDisabled && !o.readOnly && !o.watchOnly,
                                        .initialText = a.pendingInput.value_or(""),
                                        .onSent = a.onComposerSent,
                                        .onPanePaste = [this] { return paste(); }})));
      }
      stack = ui::make<ui::Column>({.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(column)});
    }
    const ui::Color ground = opacity >= 1 ? AppPalette::windowBg() : ui::kTransparent;
    if (a.keymapRegion) stack = a.keymapRegion(stack, &terminalFocus_);
    return ui::coloredBox(ground, a.live ? stack : ui::make<ui::TickerMode>({.enabled = false, .child = stack}));
  }

 private:
  // ---- Header ----

  std::optional<GridNote> gridNote() const {
    const TerminalHeaderFacts& f = view().args().header;
    if (!f.machine || !f.agent) return std::nullopt;
    return f.agent->gridNote;
  }

  bool pendingInputWaiting() const {
    const auto& p = view().args().pendingInput;
    return p && !p->empty();
  }
  bool machineIsThisComputer() const {
    const auto& m = view().args().header.machine;
    return m && m->local;
  }
  bool showsComposer() const {
    if (machineIsThisComputer() && !pendingInputWaiting()) return false;
    return view().args().showComposer;
  }

  // The header strip: the header, kept alive under the find strip while a
  // find is open.
  ui::ViewPtr headerStrip(ui::BuildContext& context, ui::ViewPtr findBar) {
    const TerminalPanelArgs& a = view().args();
    const TerminalSessionOptions& o = session_->options();
    auto header = ui::make<TerminalPaneHeader>(TerminalPaneHeaderArgs{
        .session = session_,
        .facts = a.header,
        .notice = a.notice,
        .watchOnly = a.inputDisabled || o.readOnly || o.watchOnly,
        .compact = a.hideComposerGrip,
        .onClose = a.onClose,
        .onTakeControl = [this] { reconnect(); },
        .startPhase = a.startPhase,
        .dragHandle = a.dragHandle,
    });
    std::vector<ui::ViewPtr> layers{ui::make<ui::Offstage>({.offstage = findBar != nullptr, .child = header})};
    if (findBar) {
      const std::string name = o.name;
      const ui::Color ink = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value()).foreground;
      layers.push_back(ui::Positioned::fill(ui::make<ui::LayoutBuilder>(
          {.builder = [name, ink, findBar](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
            std::vector<ui::ViewPtr> row;
            if (c.maxWidth > 520) {
              row.push_back(ui::make<ui::Expanded>({.child = ui::make<ui::Text>(
                                                        {.data = name,
                                                         .style = AppType::monoLabel({.color = ink.withOpacity(0.7)}),
                                                         .overflow = ui::TextOverflow::ellipsis,
                                                         .maxLines = 1,
                                                         .key = ui::Key("terminal-find-strip-name")})}));
            } else {
              row.push_back(ui::make<ui::Spacer>({}));
            }
            row.push_back(findBar);
            return ui::make<ui::Padding>(
                {.padding = ui::EdgeInsets::only(14, 4, 8, 4), .child = ui::make<ui::Row>({.spacing = 8, .children = std::move(row)})});
          }})));
    }
    return ui::coloredBox(PaneOpacity::fill(context, AppPalette::windowBg()),
                          ui::make<ui::SizedBox>({.height = a.hideComposerGrip ? TerminalPaneHeader::kCompactHeight
                                                                               : TerminalPaneHeader::kFullHeight,
                                                  .child = ui::make<ui::Stack>({.fit = ui::StackFit::expand,
                                                                                .children = std::move(layers)})}));
  }

  // The header's status action: take control while another client holds
  // the terminal, else reopen the stream.
  void reconnect() {
    if (inputBlocked()) {
      takeControl().ignore();
      return;
    }
    const TerminalPanelArgs& a = view().args();
    if (a.onTakeControl) {
      a.onTakeControl().ignore();
    } else {
      session_->reopen(/*force=*/true).ignore();
    }
  }

  // ---- Session ----

  void attach(TerminalSession& s) {
    s.attachPanel(this);
    sessionSub_ = lifetime().listen(s, [this] { onSessionChanged(); });
  }

  void leave(TerminalSession& s) {
    s.setCursorBlinkPhase(true);
    sessionSub_.cancel();
    s.detachViewport(this);
  }

  // Another client holds the terminal (not this app's own read-only choice).
  bool inputBlocked() const {
    const TerminalSessionOptions& o = session_->options();
    return !view().args().inputDisabled && !o.readOnly && !o.watchOnly &&
           (session_->serverReadOnly() || session_->status() == TerminalSessionStatus::takenOver);
  }
  bool sessionOpening() const { return session_->status() == TerminalSessionStatus::opening; }

  void onSessionChanged() {
    if (!mounted()) return;
    syncCursorBlink();
    const bool blocked = inputBlocked();
    if (nudged_ && !blocked) {
      nudgeTimer_.cancel();
      nudged_ = false;
      setState();
    }
    if (takingControl_ && !sessionOpening()) {
      takingControl_ = false;
      setState();
    } else if (&session_->terminal() != viewTerminal_ || session_->status() != statusSeen_) {
      setState();
    }
    statusSeen_ = session_->status();
    if (blocked && !wasInputBlocked_ && view().args().focused && view().args().live) claimFocusAfterFrame();
    if (wasInputBlocked_ && !takingControl_ && sessionOpening()) {
      takingControl_ = true;
      setState();
    }
    wasInputBlocked_ = blocked;
    if (composerFocusPending_) {
      const TerminalPanelArgs& a = view().args();
      if (!a.focused || !showsComposer()) {
        composerFocusPending_ = false;
      } else if (!a.inputDisabled && session_->acceptsInput()) {
        composerFocusPending_ = false;
        ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
          const TerminalPanelArgs& now = view().args();
          if (mounted() && now.focused && showsComposer() && !now.inputDisabled && session_->acceptsInput() &&
              composerFocus_.canRequestFocus)
            composerFocus_.requestFocus();
        }));
      }
    }
  }

  // ---- Take control ----

  Future<void> takeControl() {
    if (!inputBlocked() || takingControl_) co_return;
    setState([this] { takingControl_ = true; });
    TerminalSession* session = session_;
    Future<void> taking = view().args().onTakeControl ? view().args().onTakeControl() : session->reopen(/*force=*/true);
    try {
      co_await lifetime().guard(std::move(taking));
    } catch (const std::exception&) {
    }
    if (mounted() && takingControl_ && session_ == session && !sessionOpening())
      setState([this] { takingControl_ = false; });
  }

  // A press anywhere in the terminal takes control while another app holds it.
  void autoTakeControl() {
    if (!mounted() || !view().args().live) return;
    if (inputBlocked()) takeControl().ignore();
  }

  void nudgeControlBanner() {
    if (!mounted()) return;
    nudgeTimer_ = lifetime().startTimer(2s, [this] {
      if (mounted()) setState([this] { nudged_ = false; });
    });
    setState([this] { nudged_ = true; });
  }

  // The session replaced its terminal (a keyframe or a reopen): carry the
  // reading position and the selection over by the rows' text.
  void syncTerminal() {
    TerminalEmulator* fresh = &session_->terminal();
    if (fresh == viewTerminal_) return;
    const TerminalEmulator* old = session_->retiredTerminal() == viewTerminal_ ? viewTerminal_ : nullptr;
    RenderTerminal* box = handle_->box;
    const double lineH = box ? box->cellSize().height : 0;
    const bool following = followTail_ || !box;
    std::optional<size_t> topRow;
    double fraction = 0;
    std::optional<std::pair<TerminalCellPos, TerminalCellPos>> sel;
    std::string selText;
    std::vector<size_t> rows;
    if (old && lineH > 0 && !following) {
      double top = box->scrollOffset() / lineH;
      topRow = static_cast<size_t>(std::floor(top));
      fraction = top - std::floor(top);
      rows.push_back(*topRow);
    }
    if (old && selection_) {
      sel = selection_->range(old->buffer());
      if (sel) {
        selText = selection_->text(old->buffer());
        rows.push_back(sel->first.line);
        rows.push_back(sel->second.line);
      }
    }
    std::optional<TerminalCellPos> matchAt;
    if (old && search_) {
      if (auto m = search_->match()) {
        matchAt = TerminalCellPos{m->begin.y, m->begin.x};
        rows.push_back(m->begin.y);
      }
    }
    const bool findWasOpen = search_ != nullptr;
    closePassage(false);
    closeFind(false, false, false);
    lastFind_.reset();
    std::map<size_t, size_t> moved;
    if (old && !rows.empty()) moved = remapTerminalRows(old->buffer(), fresh->buffer(), rows);
    selection_.reset();
    dragging_ = false;
    cancelDialInertia();
    dialResidual_ = 0;
    viewTerminal_ = fresh;
    cursorBlinkVisible_ = true;
    session_->setCursorBlinkPhase(true);
    const TerminalBuffer& nb = fresh->buffer();
    const size_t lastLine = nb.lineCount() ? nb.lineCount() - 1 : 0;
    if (topRow) {
      auto it = moved.find(*topRow);
      size_t line = it != moved.end() ? it->second : std::min(*topRow, lastLine);
      scrollOffset_ = (static_cast<double>(line) + fraction) * lineH;
    }
    if (sel && moved.count(sel->first.line) && moved.count(sel->second.line)) {
      auto clampCol = [&](int c) { return std::clamp(c, 0, std::max(nb.cols() - 1, 0)); };
      TerminalSelection again{
          nb.anchorAt(moved[sel->first.line], clampCol(sel->first.col)),
          nb.anchorAt(moved[sel->second.line], sel->second.col == nb.cols() ? nb.cols() : clampCol(sel->second.col))};
      if (again.text(nb) == selText) selection_ = again;
    }
    followTail_ = following;
    if (findWasOpen) {
      // The find goes on in the new terminal from the match's new row.
      TerminalCellOffset start{0, 0};
      if (matchAt) {
        auto it = moved.find(matchAt->line);
        start = {std::clamp(matchAt->col, 0, std::max(nb.cols() - 1, 0)),
                 it != moved.end() ? it->second : std::min(matchAt->line, lastLine)};
      }
      search_ = std::make_unique<TerminalSearch>(*fresh, start);
      searchSub_ = lifetime().listen(*search_, [this] { onFindChanged(); });
      reveal_ = true;
      search_->setQuery(findQuery_, findCase_);
    }
    afterMount(following && !findWasOpen, false, 2);
  }

  // ---- Layout, viewport and follow tail ----

  bool laidOut() const { return handle_->box && handle_->box->hasSize(); }

  void onViewport(int cols, int rows) {
    lastViewport_ = {cols, rows};
    // Reported after layout; the session is told outside the frame's layout.
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] { reportViewport(); }));
  }

  void reportViewport() {
    if (!mounted() || !lastViewport_) return;
    const TerminalPanelArgs& a = view().args();
    if (!a.live) return;
    auto [cols, rows] = *lastViewport_;
    session_->reportViewport(cols, rows);
    if (!session_->options().readOnly && !session_->options().watchOnly) session_->resize(cols, rows);
  }

  void rememberFollowTail() {
    RenderTerminal* box = handle_->box;
    if (!box) return;
    followTail_ = box->maxScrollOffset() - box->scrollOffset() < 1;
    if (!followTail_) scrollOffset_ = box->scrollOffset();
  }

  // After the pane (or a new terminal) was mounted: follow the end, report
  // the size, take focus; up to `retries` more frames while not laid out.
  void afterMount(bool scrollToEnd, bool claim, int retries) {
    scrollToEnd = scrollToEnd && !pendingBookmark_;
    if (scrollToEnd) {
      cancelDialInertia();
      followTail_ = true;
      if (mounted()) setState();
    }
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this, scrollToEnd, claim, retries] {
      if (!mounted() || !view().args().live) return;
      if (!laidOut()) {
        if (retries > 0) afterMount(scrollToEnd, claim, retries - 1);
        return;
      }
      reportViewport();
      restorePendingBookmark();
      if (claim) claimFocus(false);
    }));
  }

  // ---- Focus ----

  bool claimFocus(bool navigating) {
    const TerminalPanelArgs& a = view().args();
    if (!mounted() || !terminalFocus_.canRequestFocus) return false;
    if (!navigating && !(a.focused && a.live)) return false;
    if (search_) {
      focusFindField(false);
      return true;
    }
    const bool blocked = inputBlocked();
    if (composerFocus_.hasFocus() && !blocked) return true;
    if (showsComposer() && !a.inputDisabled && !blocked) {
      if (session_->acceptsInput() && composerFocus_.canRequestFocus) {
        composerFocus_.requestFocus();
        return true;
      }
      composerFocusPending_ = true;
      return false;
    }
    terminalFocus_.requestFocus();
    return true;
  }

  void claimFocusAfterFrame() {
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      if (mounted() && laidOut()) claimFocus(false);
    }));
  }

  void handleFocusChange() {
    const bool has = terminalFocus_.hasFocus();
    if (auto* fm = ui::FocusManager::instanceOrNull()) {
      for (auto it = swallowedKeys_.begin(); it != swallowedKeys_.end();) {
        it = fm->keyboard().isPressed(it->second) ? std::next(it) : swallowedKeys_.erase(it);
      }
    }
    syncCursorBlink();
    if (has && !hadFocus_ && view().args().onFocusPane) view().args().onFocusPane();
    if (has != hadFocus_) setState();
    hadFocus_ = has;
  }

  void handleComposerFocusChange() {
    const bool has = composerFocus_.hasFocus();
    if (has && !hadComposerFocus_ && view().args().onFocusPane) view().args().onFocusPane();
    hadComposerFocus_ = has;
  }

  // ---- Keys ----

  ui::KeyEventResult onTerminalKey(ui::FocusNode&, const ui::KeyEvent& e) {
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    if (e.kind == ui::KeyEventKind::down) {
      swallowedKeys_.erase(e.physical);
    } else if (swallowedKeys_.count(e.physical)) {
      if (e.kind == ui::KeyEventKind::up) swallowedKeys_.erase(e.physical);
      return ui::KeyEventResult::handled;
    }
    if (e.kind == ui::KeyEventKind::down && e.logical == LogicalKey::escape() && desk_ && desk_->selectionOpen()) {
      swallowedKeys_[e.physical] = e.logical;
      closePassage(true);
      return ui::KeyEventResult::handled;
    }
    const bool blockedNow = inputBlocked();
    if (e.kind == ui::KeyEventKind::down && blockedNow && !kb.isControlPressed() && !kb.isMetaPressed()) {
      if (e.logical == LogicalKey::enter()) {
        takeControl().ignore();
        return ui::KeyEventResult::handled;
      }
      if ((e.character && !e.character->empty()) || isEditingKey(e.logical)) {
        nudgeControlBanner();
        return ui::KeyEventResult::ignored;
      }
    }
    if (e.kind == ui::KeyEventKind::up) return ui::KeyEventResult::ignored;
    const bool ctrl = kb.isControlPressed(), shift = kb.isShiftPressed(), alt = kb.isAltPressed(),
               meta = kb.isMetaPressed();
    if (e.kind == ui::KeyEventKind::down && ctrl && !alt && !meta) {
      if (e.logical == LogicalKey::character(U'c') && !shift && selection_) {
        swallowedKeys_[e.physical] = e.logical;
        copySelection().ignore();
        return ui::KeyEventResult::handled;
      }
      if (e.logical == LogicalKey::character(U'v')) {
        swallowedKeys_[e.physical] = e.logical;
        paste().ignore();
        return ui::KeyEventResult::handled;
      }
    }
    // What the emulator view does with the rest: the terminal's key chain.
    if (view().args().inputDisabled || blockedNow || !session_->acceptsInput()) return ui::KeyEventResult::ignored;
    std::optional<TerminalKeyEvent> key = terminalKeyEventFor(e, kb);
    if (!key) return ui::KeyEventResult::ignored;
    if (!session_->terminal().keyInput(*key)) return ui::KeyEventResult::ignored;
    if (!followTail_) {
      followTail_ = true;
      setState();
    }
    return ui::KeyEventResult::handled;
  }

  // ---- Clipboard ----

  Future<void> copySelection() {
    if (!selection_) co_return;
    std::string text = selection_->text(session_->terminal().buffer());
    setState([this] { selection_.reset(); });
    Future<void> put = ui::ViewBinding::instance().clipboard().setText(std::move(text));
    try {
      co_await lifetime().guard(std::move(put));
    } catch (const ui::ClipboardError&) {
    }
  }

  Future<void> paste() {
    TerminalSession* session = session_;
    const std::optional<std::string> stream = session->streamId();
    auto stillOwns = [this, session, stream] {
      return mounted() && session_ == session && !view().args().inputDisabled && session->acceptsInput() &&
             session->streamId() == stream;
    };
    if (!stillOwns()) co_return;
    std::optional<std::string> text;
    Future<std::optional<std::string>> read = ui::ViewBinding::instance().clipboard().getText();
    try {
      text = co_await lifetime().guard(std::move(read));
    } catch (const ui::ClipboardError&) {
      if (stillOwns()) {
        if (auto* m = ui::SnackBarMessenger::maybeOf(context()))
          m->showSnackBar({.content = ui::text(TerminalPanel::kClipboardReadFailed), .duration = 4s});
      }
      co_return;
    }
    if (!stillOwns()) co_return;
    const std::optional<TerminalPasteSupport> machine = view().args().machine;
    if (text && !text->empty()) {
      setState([this] { selection_.reset(); });
      if (machine && machine->pasteRaw) {
        Future<bool> sent = session->pasteText(*text);
        co_await lifetime().guard(std::move(sent));
      } else {
        session->terminal().paste(*text);
      }
      co_return;
    }
    // No text: a shell has nothing to do with it; other programs may read
    // the clipboard themselves on Ctrl+V.
    auto ctrlV = [session] {
      session->terminal().keyInput({.key = TerminalKey::character, .character = U'v', .ctrl = true});
    };
    if (session->options().engine == "terminal") co_return;
    if (!machine || !machine->imagePaste || !view().args().readClipboardImage) {
      ctrlV();
      co_return;
    }
    Future<std::optional<Bytes>> reading = view().args().readClipboardImage();
    std::optional<Bytes> image = co_await lifetime().guard(std::move(reading));
    if (!stillOwns()) co_return;
    if (!image || image->empty() || image->size() > TerminalPanel::kMaxImagePaste) {
      ctrlV();
      co_return;
    }
    Future<bool> upload = session->pasteImage(std::move(*image));
    const bool done = co_await lifetime().guard(std::move(upload));
    if (!done && mounted() && session->stalledUpload()) {
      if (auto* m = ui::SnackBarMessenger::maybeOf(context()))
        m->showSnackBar({.content = ui::text(TerminalPanel::stalledUploadMessage(*session->stalledUpload()))});
    }
  }

  Future<void> copyOrPaste() {
    if (selection_) return copySelection();
    return paste();
  }

  // ---- Pointer: selection and scrolling ----

  void onPointerDown(const ui::PointerEvent& e) {
    autoTakeControl();
    RenderTerminal* box = handle_->box;
    if (!box) return;
    if (e.buttons & ui::kSecondaryButton) {
      copyOrPaste().ignore();
      return;
    }
    if (!(e.buttons & ui::kPrimaryButton)) return;
    if (onLinkTapDown(e.localPosition)) return;
    if (!terminalFocus_.hasFocus()) terminalFocus_.requestFocus();
    const TerminalBuffer& b = viewTerminal_->buffer();
    TerminalCellPos at = box->cellAt(e.localPosition);
    dragBase_ = b.anchorAt(at.line, at.col);
    dragging_ = true;
    if (selection_) setState([this] { selection_.reset(); });
  }

  void onPointerMove(const ui::PointerEvent& e) {
    RenderTerminal* box = handle_->box;
    if (!dragging_ || !box) return;
    TerminalCellPos at = box->cellAt(e.localPosition);
    TerminalAnchor extent = viewTerminal_->buffer().anchorAt(at.line, at.col);
    TerminalSelection next{dragBase_, extent};
    if (extent.rowId == dragBase_.rowId && extent.col == dragBase_.col) {
      if (selection_) setState([this] { selection_.reset(); });
      return;
    }
    if (selection_ != next) setState([this, next] { selection_ = next; });
  }

  // ---- Links: hover, underline, tooltip and Ctrl-click ----

  std::optional<TerminalLinkCell> linkCellAt(ui::Offset local) const {
    RenderTerminal* box = handle_->box;
    if (!box || !box->hasSize()) return std::nullopt;
    if (!ui::Rect::fromOffsetSize({0, 0}, box->size()).contains(local)) return std::nullopt;
    const std::optional<TerminalCellPos> at = box->cellUnder(local);
    if (!at) return std::nullopt;
    return TerminalLinkCell{.col = at->col, .row = static_cast<int>(at->line)};
  }

  std::optional<std::string> linkAtPointer(ui::Offset local) const {
    const std::optional<TerminalLinkCell> cell = linkCellAt(local);
    return cell ? terminalLinkAt(viewTerminal_->buffer(), *cell) : std::nullopt;
  }

  // Ctrl alone among the modifiers.
  static bool linkModifierPressed() {
    const ui::HardwareKeyboard& kb = ui::FocusManager::instance().keyboard();
    return kb.isControlPressed() && !kb.isAltPressed() && !kb.isShiftPressed() && !kb.isMetaPressed();
  }

  std::optional<ui::Rect> linkAnchorOf(const std::vector<TerminalLinkSpan>& spans) const {
    RenderTerminal* box = handle_->box;
    if (spans.empty() || !box) return std::nullopt;
    const TerminalLinkSpan& last = spans.back();
    const ui::Size cell = box->cellSize();
    return ui::Rect::fromOffsetSize(box->cellOrigin(static_cast<size_t>(last.row), last.start),
                                    {(last.end - last.start + 1) * cell.width, cell.height});
  }

  void hoverLink(std::optional<ui::Offset> local) {
    if (!mounted()) return;
    if (!view().args().live) local.reset();
    linkPointer_ = local;
    const std::optional<TerminalLinkCell> cell = local ? linkCellAt(*local) : std::nullopt;
    std::optional<std::string> link = cell ? terminalLinkAt(viewTerminal_->buffer(), *cell) : std::nullopt;
    setLinkModifierListener(link.has_value());
    const bool inside = cell && std::any_of(linkSpans_.begin(), linkSpans_.end(), [&](const TerminalLinkSpan& s) {
                          return s.row == cell->row && s.start <= cell->col && s.end >= cell->col;
                        });
    if (link != hoveredLink_ || (link && !inside)) {
      std::vector<TerminalLinkSpan> spans =
          link ? terminalLinkSpans(viewTerminal_->buffer(), *cell, *link) : std::vector<TerminalLinkSpan>{};
      std::optional<ui::Rect> anchor = linkAnchorOf(spans);
      setState([&] {
        hoveredLink_ = std::move(link);
        linkSpans_ = std::move(spans);
        linkAnchor_ = anchor;
      });
      return;
    }
    // The tooltip follows scrolling.
    const std::optional<ui::Rect> anchor = linkAnchorOf(linkSpans_);
    if (anchor.has_value() != linkAnchor_.has_value() || (anchor && (anchor->left != linkAnchor_->left ||
                                                                     anchor->top != linkAnchor_->top))) {
      setState([&] { linkAnchor_ = anchor; });
    }
  }

  // Every modifier press or release rebuilds while a link is hovered, so the
  // pointer follows the modifier state; the key is never taken.
  void setLinkModifierListener(bool on) {
    ui::FocusManager* fm = ui::FocusManager::instanceOrNull();
    if (on == (linkModifierHandler_ != 0) || !fm) return;
    if (!on) {
      fm->removeEarlyKeyEventHandler(linkModifierHandler_);
      linkModifierHandler_ = 0;
      return;
    }
    linkModifierHandler_ = fm->addEarlyKeyEventHandler([this](const ui::KeyEvent& e) {
      const ui::LogicalKey k = e.logical;
      const bool modifier = k == LogicalKey::controlLeft() || k == LogicalKey::controlRight() ||
                            k == LogicalKey::altLeft() || k == LogicalKey::altRight() ||
                            k == LogicalKey::shiftLeft() || k == LogicalKey::shiftRight() ||
                            k == LogicalKey::metaLeft() || k == LogicalKey::metaRight();
      if (modifier && linkPointer_ && mounted()) setState();
      return ui::KeyEventResult::ignored;
    });
  }

  // New output or scrolling may move a link under the resting pointer: one
  // hover check after the frame.
  void scheduleLinkRefresh() {
    if (!mounted() || !view().args().live || !linkPointer_ || linkRefreshPending_) return;
    linkRefreshPending_ = true;
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
      linkRefreshPending_ = false;
      if (mounted() && view().args().live) hoverLink(linkPointer_);
    }));
  }

  void listenForLinkRefresh() {
    if (linkTerminalSeen_ == viewTerminal_) return;
    linkTerminalSeen_ = viewTerminal_;
    linkOutputSub_ = lifetime().listen(viewTerminal_->changes(), [this] { scheduleLinkRefresh(); });
    passageOutputSub_ = lifetime().listen(viewTerminal_->changes(), [this] { onPassageOutput(); });
  }

  bool onLinkTapDown(ui::Offset local) {
    pressedLink_ = linkModifierPressed() ? linkAtPointer(local) : std::nullopt;
    return pressedLink_.has_value();
  }

  void onLinkTapUp(ui::Offset local) {
    std::optional<std::string> link = std::exchange(pressedLink_, std::nullopt);
    if (link && linkModifierPressed() && linkAtPointer(local) == link) openLink(*link).ignore();
  }

  ui::ViewPtr linkTooltipView() const {
    const ui::Rect anchor = *linkAnchor_;
    RenderTerminal* box = handle_->box;
    const double height = box && box->hasSize() ? box->size().height : 0;
    const bool below = anchor.bottom + 4 + 40 <= height;
    auto bubble = ui::make<ui::IgnorePointer>(
        {.child = std::make_shared<const ui::TooltipBubble>(
             TerminalPanel::linkTooltip(*hoveredLink_), 360.0,
             ui::TextStyle{.color = ui::Color(0xFFFFFFFF), .fontSize = 12})});
    return ui::make<ui::Positioned>({.left = std::max(0.0, anchor.left),
                                     .top = below ? std::optional<double>(anchor.bottom + 4) : std::nullopt,
                                     .bottom = below ? std::nullopt : std::optional<double>(height - anchor.top + 4),
                                     .child = bubble,
                                     .key = ui::Key("terminal-link-tooltip")});
  }

  Future<void> openLink(std::string link) {
    if (linkOpening_) co_return;
    linkOpening_ = true;
    auto token = std::make_shared<MediaDownloadCancellation>();
    mediaToken_ = token;
    TerminalSession* session = session_;
    const TerminalPanelArgs& a = view().args();
    auto alive = alive_;
    auto download = [this, alive, token, session, read = a.readMediaChunk,
                     folder = a.mediaStateFolder](const std::string& l) -> Future<std::string> {
      if (!*alive || session_ != session) return Future<std::string>::failed(RemoteMediaCancelled());
      if (!read) return Future<std::string>::failed(std::runtime_error("no media download"));
      std::string state;
      try {
        state = folder ? *folder : CorvaneFileStore::defaultDirectoryPath();
      } catch (const std::exception&) {
        return Future<std::string>::failed(RemoteMediaException(RemoteMediaDownloader::kCacheRefused));
      }
      showMediaProgress(token, session, RemoteMediaProgress{});
      const std::string machine = session->options().machineId, agent = session->options().agentId;
      return RemoteMediaDownloader(state).download(
          token,
          [this, alive, token, session](const RemoteMediaProgress& p) {
            if (*alive) showMediaProgress(token, session, p);
          },
          [read, machine, agent, l](int64_t offset, const std::optional<std::string>& revision) {
            return read(machine, agent, l, offset, revision);
          });
    };
    auto cancelled = [this, alive, token, session] {
      return token->cancelled() || !*alive || !mounted() || session_ != session;
    };
    Future<std::optional<std::string>> opening =
        linkOpener_->open(std::move(link), download, cancelled, a.agentLocal, a.workingFolder);
    std::optional<std::string> message = co_await std::move(opening);
    if (!*alive) co_return;
    linkOpening_ = false;
    if (mediaToken_ == token) {
      mediaToken_.reset();
      if (mediaProgress_) {
        mediaProgress_.reset();
        if (mounted()) setState();
      }
    }
    if (message && mounted() && session_ == session) {
      if (auto* m = ui::SnackBarMessenger::maybeOf(context())) m->showSnackBar({.content = ui::text(*message)});
    }
  }

  // A download's progress, while it is still this pane's on the same session.
  void showMediaProgress(const std::shared_ptr<MediaDownloadCancellation>& token, TerminalSession* session,
                         const RemoteMediaProgress& p) {
    if (!mounted() || token->cancelled() || session_ != session || mediaToken_ != token) return;
    setState([this, p] { mediaProgress_ = p; });
  }

  void cancelMediaDownload() {
    if (!mediaToken_) return;
    mediaToken_->cancel();
    setState([this] { mediaProgress_.reset(); });
  }

  // The transfer badges above the bottom edge: the image upload over the
  // media download.
  std::optional<ui::ViewPtr> transferBadges() {
    std::vector<ui::ViewPtr> badges;
    if (const auto& up = session_->uploadProgress()) {
      badges.push_back(ui::make<TerminalTransferBadge>({.label = "Uploading " + up->filename,
                                                        .progress = up->percent(),
                                                        .onCancel = [this] { session_->cancelUpload().ignore(); },
                                                        .key = ui::Key("terminal-upload-badge")}));
    }
    if (mediaProgress_) {
      const RemoteMediaProgress& p = *mediaProgress_;
      std::optional<double> fraction;
      if (p.total && *p.total > 0) fraction = static_cast<double>(p.received) / static_cast<double>(*p.total);
      badges.push_back(ui::make<TerminalTransferBadge>(
          {.label = p.total ? "Downloading " + p.filename : std::string(TerminalPanel::kPreparingPreview),
           .progress = fraction,
           .onCancel = [this] { cancelMediaDownload(); },
           .key = ui::Key("terminal-media-badge")}));
    }
    if (badges.empty()) return std::nullopt;
    return ui::make<ui::Positioned>(
        {.left = 14.0,
         .right = 14.0,
         .bottom = 12.0,
         .child = ui::make<ui::Column>({.mainAxisSize = ui::MainAxisSize::min,
                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .spacing = 8,
                                        .children = std::move(badges)})});
  }

  void onScroll(const ui::PointerEvent& e) {
    RenderTerminal* box = handle_->box;
    if (!box || e.kind != ui::PointerEventKind::scroll) return;
    const double dy = e.scrollDelta.dy;
    if (dy == 0) return;
    if (session_->options().engine == "grok" && viewTerminal_->altScreenActive()) {
      const int lines =
          std::max(1, static_cast<int>(std::lround(std::abs(dy) / std::max(box->cellSize().height, 1.0))));
      for (int i = 0; i < lines; ++i) session_->sendScrollCommand(dy < 0);
      return;
    }
    const double max = box->maxScrollOffset();
    const double next = std::clamp(box->scrollOffset() + dy, 0.0, max);
    setState([this, next, max] {
      scrollOffset_ = next;
      followTail_ = max - next < 1;
    });
    scheduleLinkRefresh();
  }

  bool readingAllowed() {
    const TerminalPanelArgs& a = view().args();
    if (!mounted() || !a.live || !a.focused || !laidOut()) return false;
    return keyboardFree();
  }

  // The pane can take input, nothing else holds the keyboard, and its
  // animations run.
  bool keyboardFree() {
    if (!terminalFocus_.canRequestFocus || !ui::TickerMode::of(context())) return false;
    ui::FocusNode* primary = ui::FocusManager::instance().primaryFocus();
    return !primary || primary->isScope() || primary == &terminalFocus_;
  }

  // ---- Voice device passages ----

  boost::json::object selectPassage(const boost::json::object& request) override {
    return desk_->selectPassage(request);
  }

  Future<boost::json::object> searchPassage(boost::json::object request) override {
    // The desk's answer stands on its own once the pane is gone.
    return desk_->searchPassage(std::move(request));
  }

  TerminalPassageHost passageHost() {
    return TerminalPassageHost{
        .open =
            [this] {
              const TerminalPanelArgs& a = view().args();
              return mounted() && a.live && a.focused && !a.inputDisabled &&
                     session_->status() == TerminalSessionStatus::controlling;
            },
        .free = [this] { return keyboardFree(); },
        .terminal = [this] { return viewTerminal_; },
        .streamId = [this] { return session_->streamId().value_or(""); },
        .viewport = [this]() -> std::optional<PassageViewport> {
          RenderTerminal* box = handle_->box;
          if (!laidOut() || box->cellSize().height <= 0) return std::nullopt;
          return PassageViewport{.scrollOffset = box->scrollOffset(),
                                 .viewportHeight = box->size().height,
                                 .cellHeight = box->cellSize().height,
                                 .maxScroll = box->maxScrollOffset()};
        },
        .closeFind = [this] { closeFind(false, false, false); },
        .stopInertia = [this] { cancelDialInertia(); },
        .scrollTo =
            [this](double offset) {
              RenderTerminal* box = handle_->box;
              followTail_ = box && box->maxScrollOffset() - offset < 1;
              scrollOffset_ = offset;
            },
        .changed = [this] { onPassageChanged(); },
    };
  }

  // The desk's selection changed: the highlight follows its rows by anchors.
  void onPassageChanged() {
    passageHighlight_.reset();
    if (std::optional<std::pair<size_t, size_t>> rows = desk_ ? desk_->highlight() : std::nullopt) {
      const TerminalBuffer& b = viewTerminal_->buffer();
      passageHighlight_ = TerminalSelection{b.anchorAt(rows->first, 0), b.anchorAt(rows->second, b.cols())};
    }
    if (mounted()) setState();
  }

  void closePassage(bool rebuild) {
    passageRepaintScheduled_ = false;
    if (!desk_) return;
    const bool had = desk_->selectionOpen() || passageHighlight_;
    desk_->close(false);
    passageHighlight_.reset();
    if (rebuild && had && mounted()) setState();
  }

  // New output: one re-check per frame; a passage that changed loses its
  // highlight (and shows why) after the frame.
  void onPassageOutput() {
    if (!desk_ || !desk_->passage() || passageRepaintScheduled_) return;
    if (!desk_->outputChanged()) return;
    passageRepaintScheduled_ = true;
    const TerminalPassage* passage = desk_->passage();
    ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this, passage] {
      if (!passageRepaintScheduled_) return;
      passageRepaintScheduled_ = false;
      if (mounted() && desk_ && desk_->passage() == passage) desk_->paint();
    }));
    ui::ViewBinding::instance().ensureVisualUpdate();
  }

  void cancelDialInertia() { dialGlide_.cancel(); }

  void startDialInertia(int velocity) { dialGlide_.start(velocity); }

  void applyDialDelta(double pixels) {
    RenderTerminal* box = handle_->box;
    TerminalEmulator& term = session_->terminal();
    if (!term.altScreenActive()) {
      if (!box) return;
      const double max = box->maxScrollOffset();
      const double next = std::clamp(box->scrollOffset() + pixels, 0.0, max);
      setState([this, next, max] {
        scrollOffset_ = next;
        followTail_ = max - next < 1;
      });
      return;
    }
    const double lineH = box && box->cellSize().height > 0 ? box->cellSize().height : 16;
    dialResidual_ += pixels;
    while (std::abs(dialResidual_) >= lineH) {
      const bool up = dialResidual_ < 0;
      if (session_->options().engine == "grok") {
        session_->sendScrollCommand(up);
      } else if (term.mouseMode() != 0) {
        term.mouseButton(term.rows() / 2, term.cols() / 2, up ? 4 : 5, true);
      } else {
        term.keyInput({.key = up ? TerminalKey::up : TerminalKey::down});
      }
      dialResidual_ += up ? lineH : -lineH;
    }
  }

  // Step 4 of the after-mount routine: the pending bookmark's position.
  void restorePendingBookmark() {
    std::shared_ptr<ReadingBookmark> mark = std::move(pendingBookmark_);
    pendingBookmark_.reset();
    if (!mark) return;
    RenderTerminal* box = handle_->box;
    if (mark->valid() && box) {
      std::optional<double> line = mark->topLine();
      setState([this, line, box] {
        followTail_ = !line;
        if (line) scrollOffset_ = std::clamp(*line * box->cellSize().height, 0.0, box->maxScrollOffset());
      });
    }
    mark->release();
  }

  // ---- Font ----

  void onFontChanged() {
    if (!mounted()) return;
    const TerminalFont* now = &terminalFontSource().font();
    if (now != fontSeen_) {
      fontSeen_ = now;
      afterMount(true, false, 2);
    }
    setState();
  }

  // ---- Cursor blink ----

  void syncCursorBlink() {
    if (!mounted() || !session_) return;
    const TerminalPanelArgs& a = view().args();
    const bool blink =
        a.live && !a.inputDisabled && terminalFocus_.hasFocus() && session_->acceptsInput() && session_->cursorWanted();
    if (blink) {
      if (!blinkTimer_.isActive())
        blinkTimer_ = lifetime().startPeriodic(kBlinkPeriod, [this](int64_t) { setBlink(!cursorBlinkVisible_); });
    } else {
      blinkTimer_.cancel();
      setBlink(true);
    }
  }

  void setBlink(bool visible) {
    if (visible == cursorBlinkVisible_) return;
    cursorBlinkVisible_ = visible;
    if (session_->setCursorBlinkPhase(visible) && handle_->box) handle_->box->markNeedsPaint();
  }

  TerminalSession* session_ = nullptr;
  TerminalEmulator* viewTerminal_ = nullptr;
  std::shared_ptr<TerminalViewHandle> handle_ = std::make_shared<TerminalViewHandle>();
  uint64_t viewKey_ = 0;
  ui::FocusNode terminalFocus_;
  ui::FocusNode composerFocus_;
  bool hadFocus_ = false;
  bool followTail_ = true;
  double scrollOffset_ = 0;
  std::optional<TerminalSelection> selection_;
  TerminalAnchor dragBase_{};
  bool dragging_ = false;
  std::optional<std::pair<int, int>> lastViewport_;
  std::optional<TerminalSessionStatus> statusSeen_;
  const TerminalFont* fontSeen_ = &terminalFontSource().font();
  // Keys whose press the pane took: their repeats and release go too.
  std::map<ui::PhysicalKey, ui::LogicalKey> swallowedKeys_;
  bool cursorBlinkVisible_ = true;
  Timer blinkTimer_;
  bool takingControl_ = false;
  bool nudged_ = false;
  Timer nudgeTimer_;
  bool wasInputBlocked_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<ReadingBookmark>> bookmarks_;
  std::shared_ptr<ReadingBookmark> pendingBookmark_;
  // A positive step reveals older output: the view scrolls back.
  DialInertia dialGlide_{[this](double pixels) {
    if (mounted()) applyDialDelta(-pixels);
  }};
  double dialResidual_ = 0;
  // The find.
  struct FindMemory {
    const TerminalBuffer* buffer;
    TerminalAnchor top;
    double fraction;
    bool atBottom;
  };
  std::unique_ptr<TerminalSearch> search_, retiredSearch_;
  ListenerSubscription searchSub_;
  std::string findQuery_;
  bool findCase_ = false;
  bool reveal_ = false;
  std::optional<FindMemory> findMemory_;
  std::optional<TerminalAnchor> lastFind_;
  const TerminalBuffer* lastFindBuffer_ = nullptr;
  std::optional<std::pair<TerminalCellPos, TerminalCellPos>> findHit_;
  ui::FocusNode findFocus_;
  ui::TextEditingController findText_;
  ListenerSubscription sessionSub_, fontSub_, themeSub_, focusSub_, composerFocusSub_;
  bool composerFocusPending_ = false;
  bool hadComposerFocus_ = false;
  // Links.
  std::optional<ui::Offset> linkPointer_;
  std::optional<std::string> hoveredLink_;
  std::vector<TerminalLinkSpan> linkSpans_;
  std::optional<ui::Rect> linkAnchor_;
  std::optional<std::string> pressedLink_;
  bool linkOpening_ = false;
  bool linkRefreshPending_ = false;
  int linkModifierHandler_ = 0;
  std::unique_ptr<TerminalLinkOpener> linkOpener_;
  std::shared_ptr<MediaDownloadCancellation> mediaToken_;
  std::optional<RemoteMediaProgress> mediaProgress_;
  const TerminalEmulator* linkTerminalSeen_ = nullptr;
  ListenerSubscription linkOutputSub_;
  // The voice device's selection.
  std::unique_ptr<TerminalPassageDesk> desk_;
  std::optional<TerminalSelection> passageHighlight_;
  bool passageRepaintScheduled_ = false;
  ListenerSubscription passageOutputSub_;
};

bool ReadingBookmark::valid() const {
  if (released_ || !*paneAlive_ || !pane_->mounted()) return false;
  if (&pane_->viewTerminal_->buffer() != buffer_ || pane_->session_->streamId() != stream_) return false;
  if (atEnd_) return true;
  std::optional<size_t> line = buffer_->lineOf(anchor_);
  return line && buffer_->lineText(*line) == lineText_;
}

std::optional<double> ReadingBookmark::topLine() const {
  if (atEnd_) return std::nullopt;
  std::optional<size_t> line = buffer_->lineOf(anchor_);
  return line ? std::optional<double>(static_cast<double>(*line) + fraction_) : std::nullopt;
}

bool ReadingBookmark::restore() {
  if (restored_ || !valid()) {
    if (!restored_) release();
    return false;
  }
  restored_ = true;
  pane_->cancelDialInertia();
  pane_->pendingBookmark_ = shared_from_this();
  pane_->afterMount(false, false, 2);
  return true;
}

void ReadingBookmark::release() {
  if (released_) return;
  released_ = true;
  if (!*paneAlive_) return;
  auto& list = pane_->bookmarks_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& b) { return b.get() == this; }), list.end());
  if (pane_->pendingBookmark_.get() == this) pane_->pendingBookmark_.reset();
}

}  // namespace

std::string TerminalPanel::stalledUploadMessage(const UploadProgress& stalled) {
  return "The image upload stopped at " + std::to_string(std::lround(stalled.percent() * 100)) +
         "%: part of it never reached the machine. Paste again to retry.";
}

std::unique_ptr<ui::State> TerminalPanel::createState() const { return std::make_unique<TerminalPanelState>(); }

}  // namespace corvane
