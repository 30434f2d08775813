#include "app/shared/appearance_prefs.h"

#include <array>
#include <cmath>
#include <filesystem>

#include <boost/json/parse.hpp>

namespace corvane {
namespace {

// The stored names, labels and descriptions of one enumeration, in value order.
template <class E, size_t N>
struct Names {
  std::array<std::string, N> ids, labels, descriptions{};
  const std::string& id(E e) const { return ids[size_t(e)]; }
  const std::string& label(E e) const { return labels[size_t(e)]; }
  std::optional<E> byId(std::string_view id) const {
    for (size_t i = 0; i < N; ++i) {
      if (ids[i] == id) return E(i);
    }
    return std::nullopt;
  }
};

#ifdef _WIN32
constexpr const char* kSystemModeLabel = "Match Windows";
#else
constexpr const char* kSystemModeLabel = "Match Linux";
#endif

const Names<AppearanceMode, 3> kModes{{"light", "dark", "system"}, {"Light", "Dark", kSystemModeLabel}};
const Names<BackgroundFit, 4> kFits{{"fill", "fit", "center", "tile"}, {"Fill", "Fit", "Center", "Tile"}};
const Names<PaneStyle, 2> kPaneStyles{{"comfortable", "compact"}, {"Comfortable", "Compact"}};
const Names<PaneFade, 4> kFades{{"off", "surface", "content", "surfaceAndContent"},
                                {"Off", "Surface", "Content", "Surface & Content"}};
const Names<PromptStyle, 3> kPromptStyles{{"plain", "symbols", "powerline"},
                                          {"Plain", "Symbols", "Powerline"},
                                          {"ASCII markers, quiet and compact", "Corvane, machine, folder and branch marks",
                                           "Joined segments with angled separators"}};

const boost::json::value* field(const boost::json::object& o, std::string_view key) { return o.if_contains(key); }

std::optional<std::string> stringField(const boost::json::object& o, std::string_view key) {
  const boost::json::value* v = field(o, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

bool boolField(const boost::json::object& o, std::string_view key, bool fallback) {
  const boost::json::value* v = field(o, key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}

}  // namespace

const std::string& appearanceModeId(AppearanceMode m) { return kModes.id(m); }
const std::string& appearanceModeLabel(AppearanceMode m) { return kModes.label(m); }
std::optional<AppearanceMode> appearanceModeById(std::string_view id) { return kModes.byId(id); }

const std::string& backgroundFitId(BackgroundFit f) { return kFits.id(f); }
const std::string& backgroundFitLabel(BackgroundFit f) { return kFits.label(f); }
BackgroundFit backgroundFitFromId(std::string_view id) { return kFits.byId(id).value_or(BackgroundFit::fill); }

const std::string& paneStyleId(PaneStyle s) { return kPaneStyles.id(s); }
const std::string& paneStyleLabel(PaneStyle s) { return kPaneStyles.label(s); }
std::optional<PaneStyle> paneStyleById(std::string_view id) { return kPaneStyles.byId(id); }

const std::string& paneFadeId(PaneFade f) { return kFades.id(f); }
const std::string& paneFadeLabel(PaneFade f) { return kFades.label(f); }
std::optional<PaneFade> paneFadeById(std::string_view id) { return kFades.byId(id); }

const std::string& promptStyleId(PromptStyle s) { return kPromptStyles.id(s); }
const std::string& promptStyleLabel(PromptStyle s) { return kPromptStyles.label(s); }
const std::string& promptStyleDescription(PromptStyle s) { return kPromptStyles.descriptions[size_t(s)]; }
PromptStyle promptStyleFromId(std::string_view id) { return kPromptStyles.byId(id).value_or(PromptStyle::symbols); }

double clampDim(double dim) { return std::isfinite(dim) ? std::clamp(dim, 0.0, 0.8) : 0.4; }
double clampPaneOpacity(double opacity) { return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.5; }

CustomBackground CustomBackground::copyWith(const Changes& c) const {
  CustomBackground out = *this;
  if (c.clearImage) {
    out.image.reset();
  } else if (c.image) {
    out.image = c.image;
  }
  if (c.dim) out.dim = clampDim(*c.dim);
  if (c.fit) out.fit = *c.fit;
  return out;
}

boost::json::object CustomBackground::toJson() const {
  boost::json::object o;
  if (image) o["image"] = *image;
  o["dim"] = dim;
  o["fit"] = backgroundFitId(fit);
  return o;
}

CustomBackground CustomBackground::fromJson(const boost::json::value& v) {
  CustomBackground out;
  if (!v.is_object()) return out;
  const boost::json::object& o = v.as_object();
  if (auto image = stringField(o, "image");
      image && !image->empty() && std::filesystem::path(*image).filename().string() == *image &&
      image->find('\\') == std::string::npos) {
    out.image = image;
  }
  if (const boost::json::value* d = field(o, "dim"); d && d->is_number()) out.dim = clampDim(d->to_number<double>());
  if (auto fit = stringField(o, "fit")) out.fit = backgroundFitFromId(*fit);
  return out;
}

boost::json::object PanePrefs::toJson() const {
  boost::json::object o;
  o["style"] = paneStyleId(style);
  o["fade"] = paneFadeId(fade);
  o["highlightActive"] = highlightActive;
  o["autobalanceSplits"] = autobalanceSplits;
  o["focusFollowsMouse"] = focusFollowsMouse;
  return o;
}

PanePrefs PanePrefs::read(const std::optional<std::string>& stored, std::optional<bool> legacyShade) {
  PanePrefs base;
  if (legacyShade == true) base.fade = PaneFade::surface;
  if (!stored) return base;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(*stored, ec);
  if (ec || !v.is_object()) return base;
  const boost::json::object& o = v.as_object();
  PanePrefs out = base;
  if (auto s = stringField(o, "style")) out.style = paneStyleById(*s).value_or(base.style);
  if (auto f = stringField(o, "fade")) out.fade = paneFadeById(*f).value_or(base.fade);
  out.highlightActive = boolField(o, "highlightActive", base.highlightActive);
  out.autobalanceSplits = boolField(o, "autobalanceSplits", base.autobalanceSplits);
  out.focusFollowsMouse = boolField(o, "focusFollowsMouse", base.focusFollowsMouse);
  return out;
}

boost::json::object PromptPrefs::toJson() const {
  boost::json::object o;
  o["style"] = promptStyleId(style);
  o["color"] = color;
  o["machine"] = machine;
  o["project"] = project;
  o["branch"] = branch;
  o["statusStyle"] = statusLineStyleId(statusStyle);
  return o;
}

PromptPrefs PromptPrefs::fromJson(const boost::json::value& v) {
  PromptPrefs out;
  if (!v.is_object()) return out;
  const boost::json::object& o = v.as_object();
  if (auto s = stringField(o, "style")) out.style = promptStyleFromId(*s);
  out.color = boolField(o, "color", true);
  out.machine = boolField(o, "machine", true);
  out.project = boolField(o, "project", true);
  out.branch = boolField(o, "branch", true);
  if (auto s = stringField(o, "statusStyle")) out.statusStyle = statusLineStyleFromId(*s);
  return out;
}

CorvanePalette AppearancePrefs::activePalette(Brightness system) const {
  switch (mode) {
    case AppearanceMode::light: return lightPalette;
    case AppearanceMode::dark: return darkPalette;
    case AppearanceMode::system: return system == Brightness::dark ? darkPalette : lightPalette;
  }
  return darkPalette;
}

}  // namespace corvane
