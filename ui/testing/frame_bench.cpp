// Frame costs of the view layer on the test shaper: a tree of 10,000 views
// built, laid out and painted into a recorded scene, and a frame in which
// one leaf of that tree changes.
#include <benchmark/benchmark.h>

#include <memory>

#include "ui/testing/view_tester.h"

namespace corvane::ui {
namespace {

constexpr int kRows = 2000;  // five views per row: 10,000 views

ViewPtr row(int i, int generation) {
  return make<Padding>({EdgeInsets::symmetric(4, 1),
                        make<Row>({.children = {make<SizedBox>({16.0, 16.0, coloredBox(Color(0xFF2F5BEA))}),
                                                make<Expanded>({1, text("row " + std::to_string(i) + " v" + std::to_string(generation))})},
                                   .key = ValueKey(i)})});
}

ViewPtr tree(int generation) {
  std::vector<ViewPtr> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) rows.push_back(row(i, generation));
  return make<Column>({.children = std::move(rows)});
}

// The tester's teardown (freeing the 10,000 views and their render boxes)
// stays outside the timed part.
void BM_BuildLayoutPaint10k(benchmark::State& state) {
  ViewPtr root = tree(0);
  for (auto _ : state) {
    auto t = std::make_unique<ViewTester>(Size{800, 40000});
    t->mount(root);
    benchmark::DoNotOptimize(t->binding().renderView().scene().ops().size());
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildLayoutPaint10k)->Unit(benchmark::kMillisecond);

// A stateful leaf that a test flips between two texts.
class Leaf final : public StatefulView {
 public:
  explicit Leaf(Key key) : StatefulView(std::move(key)) {}
  std::unique_ptr<State> createState() const override;
};
class LeafState final : public ViewState<Leaf> {
 public:
  bool on = false;
  ViewPtr build(BuildContext&) override { return text(on ? "on" : "off"); }
};
std::unique_ptr<State> Leaf::createState() const { return std::make_unique<LeafState>(); }

void BM_RebuildOneLeaf(benchmark::State& state) {
  ViewTester t({800, 40000});
  GlobalKey leafKey;
  std::vector<ViewPtr> rows;
  for (int i = 0; i < kRows - 1; ++i) rows.push_back(row(i, 0));
  rows.push_back(std::make_shared<Leaf>(leafKey));
  t.mount(make<Column>({.children = std::move(rows)}));
  LeafState* leaf = leafKey.currentState<LeafState>();
  for (auto _ : state) {
    leaf->setState([&] { leaf->on = !leaf->on; });
    t.pump();
  }
}
BENCHMARK(BM_RebuildOneLeaf)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::ui
BENCHMARK_MAIN();
