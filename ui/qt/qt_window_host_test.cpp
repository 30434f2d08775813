#include "ui/qt/qt_window_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include "ui/qt/qt_input.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/qt_text_shaper.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/drop_target.h"
#include "ui/widgets/gesture_detector.h"
#include "ui/widgets/text_field.h"

namespace corvane::ui {
namespace {

// A window on the offscreen platform; frames run when the test sends the
// update request Qt would send at the next refresh.
struct WindowHostTest : ::testing::Test {
  QApplication& app = testing::qtTestApp();
  QtLoop loop;
  ViewBinding binding;
  std::unique_ptr<QtWindowHost> window;

  void SetUp() override {
    setTextShaper(std::make_shared<QtTextShaper>());
    binding.initInstances();
    binding.setInputMethod(std::make_unique<QtInputMethod>(binding.focusManager()));
    window = std::make_unique<QtWindowHost>(loop, binding);
    window->setKeepPictures(true);
    window->resize(300, 200);
  }
  void TearDown() override { setTextShaper(nullptr); }

  void mount(ViewPtr root) {
    loop.runTask([&] { binding.runApp(std::move(root)); });
    window->show();
    settle();
  }
  // Runs what is pending: Qt's queued events, our loop's work, one frame.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QEvent update(QEvent::UpdateRequest);
      QCoreApplication::sendEvent(window.get(), &update);
    }
  }
  void click(QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &release);
    settle();
  }
};

TEST_F(WindowHostTest, ReportsItsSizeAndPresentsTheScene) {
  mount(make<Align>({.alignment = Alignment::topLeft(),
                     .child = make<SizedBox>({.width = 100.0, .height = 50.0, .child = coloredBox(Color(0xFFFF0000))})}));
  EXPECT_EQ(binding.platform().metrics().size, (Size{300, 200}));
  ASSERT_GE(window->framesPresented(), 1);
  const QImage& shown = window->lastPicture();
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(testing::near(shown.pixel(50, 25), 0xFFFF0000));
  EXPECT_TRUE(testing::near(shown.pixel(150, 25), 0xFFFFFFFF));
}

TEST_F(WindowHostTest, ACloseTheHookTakesHidesTheWindowAndOneItRefusesCloses) {
  mount(make<SizedBox>({.width = 10.0, .height = 10.0}));
  int asked = 0;
  bool hide = true;
  window->onCloseRequested = [&] {
    ++asked;
    return hide;
  };
  EXPECT_FALSE(window->close());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window->isVisible());

  window->show();
  hide = false;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowHostTest, AClickThroughTheWindowReachesAButton) {
  int taps = 0;
  mount(make<Align>({.alignment = Alignment::topLeft(),
                     .child = make<GestureDetector>({.onTap = [&] { ++taps; }, .behavior = HitTestBehavior::opaque,
                                                     .child = make<SizedBox>({.width = 100.0, .height = 40.0})})}));
  click({150, 100});
  EXPECT_EQ(taps, 0);
  click({50, 20});
  EXPECT_EQ(taps, 1);
}

TEST_F(WindowHostTest, AKeyPressAndAnInputMethodCommitReachATextField) {
  TextEditingController text;
  mount(make<Align>({.alignment = Alignment::topLeft(),
                     .child = make<SizedBox>({.width = 200.0,
                                              .child = make<TextField>({.controller = &text, .autofocus = true})})}));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QCoreApplication::sendEvent(window.get(), &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0, "a");
  QCoreApplication::sendEvent(window.get(), &release);
  settle();
  EXPECT_EQ(text.text(), "a");

  QInputMethodEvent preedit("ni", {});
  QCoreApplication::sendEvent(window.get(), &preedit);
  settle();
  EXPECT_TRUE(text.isComposing());
  EXPECT_EQ(text.text(), "ani");
  QInputMethodEvent commit;
  commit.setCommitString("你");
  QCoreApplication::sendEvent(window.get(), &commit);
  settle();
  EXPECT_FALSE(text.isComposing());
  EXPECT_EQ(text.text(), "a你");
}

TEST_F(WindowHostTest, AFileDroppedOnTheWindowReachesTheDropTarget) {
  std::vector<DropItem> dropped;
  bool entered = false;
  mount(make<DropTarget>({.onDragEntered = [&](const FileDropDetails&) { entered = true; },
                          .onDragDone = [&](const FileDropDetails& d) { dropped = d.items; },
                          .child = make<SizedBox>({})}));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/shot.png")});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(entered);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].path, "/tmp/shot.png");
  EXPECT_TRUE(drop.isAccepted());
}

}  // namespace
}  // namespace corvane::ui
