#include "ui/scheduler/platform_dispatcher.h"

namespace corvane::ui {
namespace {

template <class T>
void change(T& field, T value, const std::function<void()>& handler) {
  if (field == value) return;
  field = std::move(value);
  if (handler) handler();
}

}  // namespace

void PlatformDispatcher::setPlatformBrightness(Brightness b) { change(brightness_, b, onPlatformBrightnessChanged); }
void PlatformDispatcher::setTextScaleFactor(double s) { change(textScale_, s, onTextScaleFactorChanged); }
void PlatformDispatcher::setHighContrast(bool v) { change(highContrast_, v, onAccessibilityFeaturesChanged); }
void PlatformDispatcher::setReduceMotion(bool v) { change(reduceMotion_, v, onAccessibilityFeaturesChanged); }
void PlatformDispatcher::setLocale(std::string l) { change(locale_, std::move(l), onLocaleChanged); }
void PlatformDispatcher::setSemanticsEnabled(bool v) { change(semanticsEnabled_, v, onSemanticsEnabledChanged); }
void PlatformDispatcher::setMetrics(WindowMetrics m) { change(metrics_, m, onMetricsChanged); }

}  // namespace corvane::ui
