// Test helpers of the Qt backend: one application object per test binary,
// on the offscreen platform unless the environment names another.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdlib>
#include <string>

namespace corvane::ui::testing {

inline QApplication& qtTestApp() {
  static QApplication* app = [] {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A private runtime folder keeps Qt from warning about the shared one.
    std::string runtime = QDir::tempPath().toStdString() + "/corvane-qt-test-runtime";
    QDir().mkpath(QString::fromStdString(runtime));
    QFile::setPermissions(QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    static int argc = 1;
    static char name[] = "ui_qt_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// True when `got` is within `tolerance` of `want` in every channel.
inline bool near(QRgb got, uint32_t want, int tolerance = 3) {
  auto ch = [](uint32_t v, int s) { return int((v >> s) & 0xFF); };
  for (int s : {0, 8, 16, 24}) {
    if (std::abs(ch(got, s) - ch(want, s)) > tolerance) return false;
  }
  return true;
}

}  // namespace corvane::ui::testing
