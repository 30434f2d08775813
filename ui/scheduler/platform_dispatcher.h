// What the platform tells the application: settings (brightness, text scale,
// high contrast, reduced motion, locale, accessibility), window metrics and
// lifecycle changes. The embedder (or a test) calls the set* operations; each
// change runs its handler, which the binding installs and others may wrap.
//
//   auto before = platform.onSemanticsEnabledChanged;
//   platform.onSemanticsEnabledChanged = [before] { ...; if (before) before(); };
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/painting/geometry.h"

namespace corvane::ui {

enum class Brightness { light, dark };
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

struct WindowMetrics {
  Size size{800, 600};  // logical pixels
  double devicePixelRatio = 1;
  bool operator==(const WindowMetrics&) const = default;
};

class PlatformDispatcher {
 public:
  Brightness platformBrightness() const { return brightness_; }
  double textScaleFactor() const { return textScale_; }
  bool highContrast() const { return highContrast_; }
  bool reduceMotion() const { return reduceMotion_; }
  const std::string& locale() const { return locale_; }
  bool semanticsEnabled() const { return semanticsEnabled_; }
  const WindowMetrics& metrics() const { return metrics_; }

  void setPlatformBrightness(Brightness b);
  void setTextScaleFactor(double s);
  void setHighContrast(bool v);
  void setReduceMotion(bool v);
  void setLocale(std::string l);
  void setSemanticsEnabled(bool v);
  void setMetrics(WindowMetrics m);

  std::function<void()> onPlatformBrightnessChanged;
  std::function<void()> onTextScaleFactorChanged;
  std::function<void()> onAccessibilityFeaturesChanged;  // high contrast, reduced motion
  std::function<void()> onLocaleChanged;
  std::function<void()> onSemanticsEnabledChanged;
  std::function<void()> onMetricsChanged;
  // Accessibility announcements go out through here.
  std::function<void(const std::string& message)> onAnnounce;

 private:
  Brightness brightness_ = Brightness::light;
  double textScale_ = 1;
  bool highContrast_ = false;
  bool reduceMotion_ = false;
  std::string locale_ = "en-US";
  bool semanticsEnabled_ = false;
  WindowMetrics metrics_;
};

}  // namespace corvane::ui
