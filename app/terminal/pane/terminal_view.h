// The emulator view: paints an emulator's buffer cell by cell in a terminal
// theme and font, with the selection, the block cursor and a scroll offset.
//
//   make<TerminalView>({.terminal = &session.terminal(), .theme = &theme, .font = &font,
//                       .scrollOffset = std::nullopt /* follow the newest output */});
//
// Rows are laid out once per change: each row's runs (cells of one colour)
// are kept by the row's identity and written again only when the row's
// write counter, the theme or the font changed. The box is a repaint
// boundary and repaints when the emulator notifies, so new output records
// its layer again without a rebuild of the pane.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/shared/terminal_font.h"
#include "app/terminal/pane/terminal_theme.h"
#include "app/terminal/terminal_emulator.h"
#include "app/terminal/terminal_links.h"
#include "ui/foundation/loop.h"
#include "ui/text/paragraph.h"
#include "ui/widgets/render_box_view.h"

namespace corvane {

// A cell position: a buffer line (counted from the oldest kept line) and a column.
struct TerminalCellPos {
  size_t line = 0;
  int col = 0;
  auto operator<=>(const TerminalCellPos&) const = default;
};

// A selection between two anchors, so it follows its rows as output scrolls.
struct TerminalSelection {
  TerminalAnchor base{}, extent{};
  bool operator==(const TerminalSelection& o) const {
    return base.rowId == o.base.rowId && base.col == o.base.col && extent.rowId == o.extent.rowId &&
           extent.col == o.extent.col;
  }
  // The ordered range [from, to) in `buffer`; none when a row left it.
  std::optional<std::pair<TerminalCellPos, TerminalCellPos>> range(const TerminalBuffer& buffer) const;
  // The selected text.
  std::string text(const TerminalBuffer& buffer) const;
};

// The find's current match: amber at 60 %.
inline constexpr uint32_t kTerminalFindHighlight = 0x99CF8E25;

// A palette colour of the emulator in a theme.
Color terminalColorIn(const TerminalColor& c, const TerminalTheme& theme, Color fallback);

class RenderTerminal;

// Where the pane finds the view's box (null while none is mounted).
struct TerminalViewHandle {
  RenderTerminal* box = nullptr;
};

struct TerminalViewArgs {
  TerminalEmulator* terminal = nullptr;  // the panel hands over a new one before it is replaced
  const TerminalTheme* theme = nullptr;
  const TerminalFont* font = nullptr;
  double textScale = 1;
  double padding = 10;
  // Pixels from the top of the buffer; none follows the newest output.
  std::optional<double> scrollOffset{};
  std::optional<TerminalSelection> selection{};
  // The find's current match, drawn in amber.
  std::optional<std::pair<TerminalCellPos, TerminalCellPos>> findHighlight{};
  // A voice device's passage (whole rows), in the selection colour.
  std::optional<TerminalSelection> passage{};
  // The hovered link's cells, underlined in their own colour.
  std::vector<TerminalLinkSpan> linkSpans{};
  bool cursorVisible = true;
  bool focused = false;  // an unfocused view draws its cursor as an outline
  double backgroundOpacity = 1;
  // The least time between repaints for new output (none: at once).
  std::optional<Duration> outputRepaintInterval{};
  // Called after each layout with the cells that fit.
  std::function<void(int cols, int rows)> onViewport{};
  std::shared_ptr<TerminalViewHandle> handle{};
  ui::Key key{};
};

class RenderTerminal final : public ui::RenderBox {
 public:
  RenderTerminal();
  ~RenderTerminal() override;
  void configure(const TerminalViewArgs& a);

  ui::Size cellSize() const { return cell_; }
  // The largest scroll offset (the newest output at the bottom).
  double maxScrollOffset() const;
  double scrollOffset() const;
  // The cell under a point of the box (clamped to the buffer).
  TerminalCellPos cellAt(ui::Offset local) const;
  // Rows laid out again by the last paint (for tests and the benchmark).
  int rowsLaidOutLastPaint() const { return laidOut_; }
  // The cell whose area holds a point of the box; none outside the grid.
  std::optional<TerminalCellPos> cellUnder(ui::Offset local) const;
  // The top-left corner of a cell in the box's coordinates.
  ui::Offset cellOrigin(size_t line, int col) const;

  void paint(ui::Canvas& canvas, ui::Offset offset) override;
  bool hitTestSelf(ui::Offset) const override { return true; }
  std::string debugName() const override { return "RenderTerminal"; }

 protected:
  void performLayout() override;

 private:
  struct Run {
    int col = 0, cells = 0;
    std::shared_ptr<ui::Paragraph> text;
    Color color;
    std::optional<Color> background;
    bool underline = false;
  };
  struct RowLayout {
    uint64_t writeCount = 0;
    std::vector<Run> runs;
    uint64_t paintStamp = 0;
    bool valid = false;
  };
  const RowLayout& layoutRow(const TerminalRow& row);
  void watch(TerminalEmulator* t);
  void onOutput();
  void dropCache();

  TerminalViewArgs a_{};
  ui::Size cell_{};
  std::unordered_map<uint64_t, RowLayout> rows_;
  // Paragraphs out of the cache, kept while a recording may still point at them.
  std::vector<std::shared_ptr<ui::Paragraph>> retired_, graveyard_;
  uint64_t paintStamp_ = 0;
  int laidOut_ = 0;
  ListenerSubscription listener_;  // safe when the emulator went first
  std::optional<MonoTime> lastOutputPaint_;
  Timer outputTimer_;
  std::pair<int, int> reported_{-1, -1};
};

class TerminalView final : public ui::RenderBoxView<TerminalViewArgs, RenderTerminal> {
 public:
  using RenderBoxView::RenderBoxView;
  void apply(const Args& a, RenderTerminal& box) const override { box.configure(a); }
};

}  // namespace corvane
