#include "app/shared/fingerprint_text.h"

#include <gtest/gtest.h>

#include "app/shared/qr_code.h"
#include "app/shared/section_scaffold.h"
#include "ui/painting/recording_canvas.h"
#include "ui/testing/view_tester.h"

namespace corvane {
namespace {

using namespace ui;
using namespace std::chrono_literals;

TEST(FingerprintText, SpokenFormSpellsEachGroup) {
  EXPECT_EQ(fingerprintSpoken("AB12·CD34"), "Key code A B 1 2, C D 3 4");
  EXPECT_EQ(fingerprintSpoken("Zé"), "Key code Z é");
}

struct CopyFixture {
  ValueNotifier<bool> shown{true};
  ViewTester t{{600, 200}};
  CopyFixture() {
    t.mount(make<ListenableBuilder>({.listenable = &shown, .builder = [this](BuildContext&, const ViewPtr&) -> ViewPtr {
      if (!shown.value()) return SizedBox::shrink();
      return make<Align>({.alignment = Alignment::topLeft(),
                          .child = make<FingerprintText>({.fingerprint = "AB12·CD34", .copyKey = Key("copy")})});
    }}));
  }
  void copy() {
    t.tap(t.one(t.byKey(Key("copy"))));
    t.pump();
  }
};

TEST(FingerprintText, TheLabelShowsTheLatestCopyForThreeSeconds) {
  CopyFixture f;
  f.copy();
  EXPECT_EQ(f.t.clipboard().content, "AB12·CD34");
  EXPECT_EQ(f.t.byText("Copied").size(), 1u);
  f.t.pump(2s);
  f.t.clipboard().fail = true;
  f.copy();
  EXPECT_EQ(f.t.byText("Couldn’t copy. Try again").size(), 1u);
  f.t.pump(2s);
  EXPECT_EQ(f.t.byText("Couldn’t copy. Try again").size(), 1u) << "the first copy's timer was cancelled";
  f.t.pump(1s);
  EXPECT_EQ(f.t.byText("Copy").size(), 1u);
}

TEST(QrCode, CacheKeepsTheFourMostRecentCodes) {
  size_t start = qrCodesGenerated();
  for (const char* d : {"q-one", "q-two", "q-three", "q-four", "q-five"}) qrCodeFor(d);
  EXPECT_EQ(qrCodesGenerated() - start, 5u);
  qrCodeFor("q-five");
  qrCodeFor("q-five");
  EXPECT_EQ(qrCodesGenerated() - start, 5u) << "a hit never regenerates";
  qrCodeFor("q-one");
  EXPECT_EQ(qrCodesGenerated() - start, 6u) << "the first was dropped as least recently used";
  EXPECT_EQ(qrCodeFor("hello")->size, 21) << "version 1 holds a short text at level M";
}

TEST(QrCode, ModulesAreWholeOrHalfPixelsWithAnEvenMargin) {
  auto code = qrCodeFor("https://example.test/join/abc");
  const int n = code->size;
  const double side = 157;  // not a multiple of n + 8
  double m = QrPainter::moduleWidth(side, n);
  EXPECT_EQ(std::fmod(m * 2, 1), 0);
  RecordingCanvas rc;
  QrPainter("x", code).paint(rc, {side, side});
  auto ops = rc.drawOps();
  ASSERT_EQ(ops.back().kind, PaintOp::Kind::path);
  Rect dark = ops.back().path.bounds();
  EXPECT_NEAR(dark.left, side - dark.right, 1e-9);
  EXPECT_NEAR(dark.top, side - dark.bottom, 1e-9);
}

TEST(EmptyState, WithoutMessageAndActionShowsIconAndTitle) {
  ViewTester t;
  t.mount(make<EmptyState>({.title = "No agents"}));
  EXPECT_EQ(t.texts().size(), 2u);
  EXPECT_TRUE(t.diagnostics().empty());
}

}  // namespace
}  // namespace corvane
