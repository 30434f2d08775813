// The user's appearance choices as immutable records, with their stored
// forms: enumerations by value name, records as JSON, and the readers that
// turn stored texts back into records (falling back value by value).
//
//   PanePrefs panes = PanePrefs::read(stored, /*legacyShade=*/true);
//   AppearancePrefs prefs; prefs.mode = AppearanceMode::system;
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "app/shared/corvane_background.h"
#include "app/shared/corvane_palette.h"
#include "app/shared/status_line_style.h"

namespace corvane {

enum class AppearanceMode { light, dark, system };
const std::string& appearanceModeId(AppearanceMode m);
// "Light", "Dark", and for system the name of the platform it follows.
const std::string& appearanceModeLabel(AppearanceMode m);
std::optional<AppearanceMode> appearanceModeById(std::string_view id);

enum class BackgroundFit { fill, fit, center, tile };
const std::string& backgroundFitId(BackgroundFit f);
const std::string& backgroundFitLabel(BackgroundFit f);
BackgroundFit backgroundFitFromId(std::string_view id);

// The pane frame style (owned by the pane grid; kept here by name).
enum class PaneStyle { comfortable, compact };
const std::string& paneStyleId(PaneStyle s);
const std::string& paneStyleLabel(PaneStyle s);
std::optional<PaneStyle> paneStyleById(std::string_view id);

enum class PaneFade { off, surface, content, surfaceAndContent };
const std::string& paneFadeId(PaneFade f);
const std::string& paneFadeLabel(PaneFade f);
std::optional<PaneFade> paneFadeById(std::string_view id);

enum class PromptStyle { plain, symbols, powerline };
const std::string& promptStyleId(PromptStyle s);
const std::string& promptStyleLabel(PromptStyle s);
const std::string& promptStyleDescription(PromptStyle s);
PromptStyle promptStyleFromId(std::string_view id);

// Not finite: 0.4; else clamped to 0..0.8.
double clampDim(double dim);
// Not finite: 0.5; else clamped to 0..1.
double clampPaneOpacity(double opacity);

struct CustomBackground {
  // A bare file name inside the backgrounds folder, never a path.
  std::optional<std::string> image{};
  double dim = 0.4;
  BackgroundFit fit = BackgroundFit::fill;
  bool operator==(const CustomBackground&) const = default;

  struct Changes {
    std::optional<std::string> image{};
    std::optional<double> dim{};  // clamped
    std::optional<BackgroundFit> fit{};
    bool clearImage = false;  // wins over `image`
  };
  CustomBackground copyWith(const Changes& c) const;
  boost::json::object toJson() const;
  // Anything but an object gives the default.
  static CustomBackground fromJson(const boost::json::value& v);
};

struct PanePrefs {
  PaneStyle style = PaneStyle::comfortable;
  PaneFade fade = PaneFade::off;
  bool highlightActive = true;
  bool autobalanceSplits = true;
  bool focusFollowsMouse = false;
  bool operator==(const PanePrefs&) const = default;

  boost::json::object toJson() const;
  // `stored`: the stored JSON text; `legacyShade` the old shade flag.
  static PanePrefs read(const std::optional<std::string>& stored, std::optional<bool> legacyShade);
};

struct PromptPrefs {
  PromptStyle style = PromptStyle::symbols;
  StatusLineStyle statusStyle = StatusLineStyle::standard;
  bool color = true;
  bool machine = true;
  bool project = true;
  bool branch = true;
  bool operator==(const PromptPrefs&) const = default;

  boost::json::object toJson() const;
  static PromptPrefs fromJson(const boost::json::value& v);
};

struct AppearancePrefs {
  PromptPrefs prompt{};
  // Always derived from mode, the two palettes and the system brightness.
  CorvanePalette palette = CorvanePalette::graphite;
  AppearanceMode mode = AppearanceMode::dark;
  CorvanePalette lightPalette = CorvanePalette::cloud;  // always a light palette
  CorvanePalette darkPalette = CorvanePalette::graphite;  // always a dark palette
  CorvaneBackground background = CorvaneBackground::plain;
  CustomBackground custom{};
  double paneOpacity = 0.5;
  PanePrefs panes{};
  bool autoRenameTabs = false;
  bool operator==(const AppearancePrefs&) const = default;

  // 1 over the plain background, else paneOpacity.
  double effectivePaneOpacity() const { return background == CorvaneBackground::plain ? 1.0 : paneOpacity; }
  // The palette `mode` selects under `system` brightness.
  CorvanePalette activePalette(Brightness system) const;
};

}  // namespace corvane
