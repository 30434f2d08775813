#include "ui/qt/qt_input.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>

#include "ui/qt/qt_test_support.h"

namespace corvane::ui {
namespace {

TEST(QtInput, ModifierKeysAreNamedByTheirPlace) {
  // Key events need the application object that owns the input devices.
  testing::qtTestApp();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers held;
    quint32 code;
    LogicalKey want;
  } cases[] = {
      {Qt::Key_Alt, Qt::NoModifier, 64, LogicalKey::altLeft()},
      // X11 names left Alt "Meta" while Shift is down (Shift+Alt+T).
      {Qt::Key_Meta, Qt::ShiftModifier, 64, LogicalKey::altLeft()},
      {Qt::Key_Meta, Qt::ShiftModifier, 108, LogicalKey::altRight()},
      {Qt::Key_AltGr, Qt::NoModifier, 108, LogicalKey::altRight()},
      {Qt::Key_Super_L, Qt::NoModifier, 133, LogicalKey::metaLeft()},
      {Qt::Key_Meta, Qt::NoModifier, 134, LogicalKey::metaRight()},
      {Qt::Key_Meta, Qt::NoModifier, 0, LogicalKey::metaLeft()},
      {Qt::Key_Alt, Qt::NoModifier, 0, LogicalKey::altLeft()},
      {Qt::Key_Shift, Qt::NoModifier, 50, LogicalKey::shiftLeft()},
      {Qt::Key_Shift, Qt::NoModifier, 62, LogicalKey::shiftRight()},
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.held, c.code, 0, 0);
    std::optional<KeyEvent> e = toKeyEvent(press);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->logical, c.want) << "key " << c.key << " code " << c.code;
  }
}

}  // namespace
}  // namespace corvane::ui
