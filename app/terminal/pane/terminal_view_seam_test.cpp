// Background bands drawn by Qt with the pane at a fractional place in the
// window: neighbouring rows' colours meet without the ground between them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/terminal/pane/terminal_pane_test_support.h"
#include "app/terminal/pane/terminal_panel.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_test_support.h"
#include "ui/widgets/basic.h"

namespace corvane {
namespace {

TEST(TerminalViewSeams, RowsOfOneColourShowNoGroundBetweenThemAtAFractionalPlace) {
  ui::testing::qtTestApp();
  terminalThemeStore().set(TerminalThemeChoice::dark);
  ui::ViewTester t{{420, 300}};
  testing::PaneSessionHost host(t.loop());
  std::string screen;
  for (int r = 0; r < 8; ++r) screen += "\x1b[44m" + std::string(30, ' ') + "\x1b[0m\r\n";
  host.start(screen + "\x1b[?25l", 40, 12);
  t.mount(ui::make<ui::Padding>(
      {.padding = ui::EdgeInsets::only(0.4, 0.35, 0, 0),
       .child = ui::make<TerminalPanel>(TerminalPanelArgs{.session = host.session.get(), .live = true})}));
  t.pump();
  t.pump();
  QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ui::QtCanvas canvas(p);
    ui::paintScene(canvas, t.binding().renderView().scene(), nullptr);
  }
  const ui::Color blue = darkTerminalTheme().ansi[4];
  const QRgb want = qRgb(static_cast<int>(blue.red()), static_cast<int>(blue.green()), static_cast<int>(blue.blue()));
  // A column through the middle of the bands, from the first band row to
  // the last: every pixel is the band's colour.
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(60, y) == want) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  ASSERT_GE(top, 0);
  EXPECT_GT(bottom - top, 8 * 10);
  for (int y = top; y <= bottom; ++y) EXPECT_EQ(image.pixel(60, y), want) << "row " << y;
  t.mount(ui::make<ui::SizedBox>({}));
  t.pump();
  terminalThemeStore().set(TerminalThemeChoice::matchApp);
}

}  // namespace
}  // namespace corvane
