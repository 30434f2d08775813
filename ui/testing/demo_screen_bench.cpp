// One frame of scrolling the demo screen's 10,000-row list.
#include <benchmark/benchmark.h>

#include "ui/testing/demo_screen.h"
#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

void BM_DemoScrollFrame(benchmark::State& state) {
  ViewTester t({800, 600});
  DemoScreenModel m;
  t.mount(demoScreen(m));
  double offset = 0;
  for (auto _ : state) {
    offset = offset > 100000 ? 0 : offset + 37;
    m.scroll.jumpTo(offset);
    t.pump();
    benchmark::DoNotOptimize(t.binding().renderView().scene().ops().size());
  }
}
BENCHMARK(BM_DemoScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::ui
