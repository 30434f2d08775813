// The terminal pane's paint after one line of new output: a 200x50 pane
// full of coloured text, one output frame, then the frame (build, layout,
// the pane's layer recorded again from its cached rows) and, in the second
// benchmark, the damage composed into a window image through Qt.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "app/terminal/pane/terminal_font_store.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

std::string screenful(int cols, int rows) {
  static const char* colours[] = {"\x1b[0m", "\x1b[31m", "\x1b[32m", "\x1b[1;34m", "\x1b[33m", "\x1b[0m"};
  std::string out;
  for (int r = 0; r < rows; ++r) {
    int col = 0, word = 0;
    while (col + 12 < cols) {
      out += colours[(r + word++) % 6];
      std::string w = "word" + std::to_string(r * 31 + word) + " ";
      out += w;
      col += static_cast<int>(w.size());
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}

struct PaneBench {
  std::unique_ptr<ui::ViewTester> t;
  std::unique_ptr<testing::PaneSessionHost> host;
  QImage window;
  int n = 0;
  PaneBench() {
    corvane::ui::testing::qtTestApp();
    ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
    const TerminalFont& font = terminalFontSource().font();
    ui::Size cell = terminalCellSize(font, 1);
    ui::Size size{std::ceil(200 * cell.width + 20), std::ceil(50 * cell.height + 20)};
    t = std::make_unique<ui::ViewTester>(size);
    window = QImage(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_ARGB32_Premultiplied);
    host = std::make_unique<testing::PaneSessionHost>(t->loop());
    host->start(screenful(200, 50), 200, 50);
    t->mount(ui::make<TerminalPanel>(TerminalPanelArgs{.session = host->session.get(), .live = true}));
    t->pump();
    t->pump(std::chrono::milliseconds(100));
    compose(true);
  }
  ~PaneBench() {
    t.reset();
    ui::setTextShaper(nullptr);
  }
  void newLine() { host->output("\x1b[32mnew output line " + std::to_string(n++) + "\x1b[0m\r\n"); }
  void compose(bool whole = false) {
    std::vector<ui::Rect> damage = t->binding().pipelineOwner().takeDamage();
    if (whole) damage = {ui::Rect::fromLTWH(0, 0, window.width(), window.height())};
    QPainter p(&window);
    p.setRenderHint(QPainter::Antialiasing);
    for (const ui::Rect& r : damage) {
      p.save();
      p.setClipRect(QRectF(r.left, r.top, r.width(), r.height()));
      ui::QtCanvas canvas(p);
      ui::paintScene(canvas, t->binding().renderView().scene(), &r);
      p.restore();
    }
  }
};

// One output line, then the frame: the pane's layer recorded again.
void BM_TerminalPaneFrameAfterOneLine(benchmark::State& state) {
  PaneBench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.newLine();
    state.ResumeTiming();
    b.t->pump();
  }
}
BENCHMARK(BM_TerminalPaneFrameAfterOneLine)->Unit(benchmark::kMicrosecond);

// The same frame and its damage drawn into the window image by Qt.
void BM_TerminalPaneFrameAfterOneLineComposed(benchmark::State& state) {
  PaneBench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.newLine();
    state.ResumeTiming();
    b.t->pump();
    b.compose();
  }
}
BENCHMARK(BM_TerminalPaneFrameAfterOneLineComposed)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
