// Frames of the demo screen through the Qt backend at 1280x800, and text
// shaping with Qt's text layout.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/testing/demo_screen.h"
#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

// The demo screen on the fake loop, measured with the Qt shaper, composed
// into a window-sized image as the window host does.
struct QtDemo {
  ViewTester t{{1280, 800}};
  DemoScreenModel m;
  QImage window{1280, 800, QImage::Format_ARGB32_Premultiplied};
  QtDemo() {
    testing::qtTestApp();
    setTextShaper(std::make_shared<QtTextShaper>());
    t.mount(demoScreen(m));
    compose();
  }
  // Paints what changed (everything when `whole`) into the window image.
  void compose(bool whole = false) {
    std::vector<Rect> damage = t.binding().pipelineOwner().takeDamage();
    if (whole) damage = {Rect::fromLTWH(0, 0, 1280, 800)};
    QPainter p(&window);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Rect& r : damage) {
      p.save();
      p.setClipRect(QRectF(r.left, r.top, r.width(), r.height()));
      p.fillRect(QRectF(r.left, r.top, r.width(), r.height()), Qt::white);
      QtCanvas canvas(p);
      paintScene(canvas, t.binding().renderView().scene(), &r);
      p.restore();
    }
  }
};

// Every layer of the screen recorded again and the whole window painted.
void BM_QtDemoFullFrame(benchmark::State& state) {
  QtDemo d;
  std::function<void(RenderBox&)> dirtyAll = [&](RenderBox& b) {
    if (b.isRepaintBoundary()) b.markNeedsPaint();
    for (RenderBox* c : b.children()) dirtyAll(*c);
  };
  for (auto _ : state) {
    dirtyAll(d.t.binding().renderView());
    d.t.pump();
    d.compose(true);
  }
}
BENCHMARK(BM_QtDemoFullFrame)->Unit(benchmark::kMicrosecond);

// One row's colour changes (it becomes the selected row): build, layout,
// recording of its layer and painting of the area it covers.
void BM_QtDemoOneLeafFrame(benchmark::State& state) {
  QtDemo d;
  int i = 0;
  for (auto _ : state) {
    d.m.selected.setValue(i++ % 20);
    d.t.pump();
    d.compose();
  }
}
BENCHMARK(BM_QtDemoOneLeafFrame)->Unit(benchmark::kMicrosecond);

// 10,000 short labels shaped and laid out.
void BM_QtShapeShortLabels(benchmark::State& state) {
  testing::qtTestApp();
  auto previous = setTextShaper(std::make_shared<QtTextShaper>());
  TextStyle style{.fontFamily = "Ubuntu Sans", .fontSize = 13};
  for (auto _ : state) {
    double w = 0;
    for (int i = 0; i < 10000; ++i) {
      Paragraph p({.text = "Label " + std::to_string(i), .style = style}, {});
      p.layout(kInfinity);
      w += p.width();
    }
    benchmark::DoNotOptimize(w);
  }
  setTextShaper(previous);
}
BENCHMARK(BM_QtShapeShortLabels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::ui

BENCHMARK_MAIN();
