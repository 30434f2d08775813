// Frames of the workspace canvas: 16 terminal panes in one tab, all 16
// taking a line of output before each frame, and a frame after a divider
// moved (the grid laid out again and every pane resized).
#include <benchmark/benchmark.h>

#include "app/screens/pane_grid.h"
#include "app/screens/screens_test_support.h"
#include "app/terminal/pane/terminal_pane_test_support.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"

namespace corvane {
namespace {

constexpr int kPanes = 16;

struct CanvasBench {
  std::unique_ptr<screens_test::WorkspaceScene> scene;
  std::vector<std::unique_ptr<testing::PaneSessionHost>> hosts;
  int line = 0;

  CanvasBench() {
    ui::testing::qtTestApp();
    ui::setTextShaper(std::make_shared<ui::QtTextShaper>());
    scene = std::make_unique<screens_test::WorkspaceScene>(ui::Size{1920, 1080});
    std::string panes;
    for (int i = 0; i < kPanes; ++i)
      panes += std::string(i ? "," : "") + R"({"machineId":"m","agentId":"a)" + std::to_string(i) + R"("})";
    scene->restore(R"([{"id":"t1","panes":[)" + panes + "]}]", "t1");
    for (const TerminalPanePtr& pane : scene->workspace.activeSwarm().panes) {
      auto host = std::make_unique<testing::PaneSessionHost>(scene->tester.loop());
      std::string screen;
      for (int r = 0; r < 24; ++r) screen += "\x1b[32m$\x1b[0m ls -la /usr/share/doc line " + std::to_string(r) + "\r\n";
      host->start(screen, 80, 24);
      pane->session = std::shared_ptr<TerminalSession>(host->session.get(), [](TerminalSession*) {});
      hosts.push_back(std::move(host));
    }
    scene->tester.mount(ui::make<PaneGrid>({.workspace = &scene->workspace}));
    scene->tester.pump();
    scene->tester.pump(std::chrono::milliseconds(100));
  }
  ~CanvasBench() {
    scene.reset();
    ui::setTextShaper(nullptr);
  }
  void streamAll() {
    for (auto& h : hosts) h->output("\x1b[33mbuild step " + std::to_string(line) + " done\x1b[0m\r\n");
    ++line;
  }
};

void BM_WorkspaceFrameSixteenPanesStreaming(benchmark::State& state) {
  CanvasBench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.streamAll();
    state.ResumeTiming();
    b.scene->tester.pump();
  }
}
BENCHMARK(BM_WorkspaceFrameSixteenPanesStreaming)->Unit(benchmark::kMillisecond);

void BM_WorkspaceFrameAfterPaneResize(benchmark::State& state) {
  CanvasBench b;
  Swarm& tab = b.scene->workspace.activeSwarm();
  const std::string key = tab.arrangedKey.value_or("");
  const PaneArrangementPtr base = tab.arranged;
  const PaneDivider divider = base->dividers().front();
  const PaneSize minFraction = tab.minTileFraction.value_or(PaneSize{});
  bool wide = false;
  for (auto _ : state) {
    state.PauseTiming();
    wide = !wide;
    PaneArrangementPtr next = base->resize(divider, minFraction, divider.at + (wide ? 0.03 : -0.03));
    if (next == base) {
      state.SkipWithError("the divider did not move");
      break;
    }
    b.scene->workspace.resizePanes(tab.id, key, next, false);
    state.ResumeTiming();
    // The grid built again with the new sizes (what the state's change
    // notification causes in the program), laid out and painted.
    b.scene->tester.mount(ui::make<PaneGrid>({.workspace = &b.scene->workspace}));
    b.scene->tester.pump();
  }
}
BENCHMARK(BM_WorkspaceFrameAfterPaneResize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
