#include "app/shared/appearance_prefs_store.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "ui/widgets/view_binding.h"

namespace corvane {
namespace {

namespace k = appearance_keys;
using G = AppearancePrefsStore::SaveGroup;

std::optional<boost::json::value> decode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(*text, ec);
  if (ec) return std::nullopt;
  return v;
}

ui::PlatformDispatcher* platformOf(ui::PlatformDispatcher* given) {
  if (given) return given;
  ui::ViewBinding* b = ui::ViewBinding::instanceOrNull();
  return b ? &b->platform() : nullptr;
}

}  // namespace

AppearancePrefsStore::AppearancePrefsStore(LocalKeyValueStore& store, ui::PlatformDispatcher* platform,
                                           std::optional<std::string> backgroundsDirectory, BackgroundSeams backgrounds)
    : store_(store),
      platform_(platformOf(platform)),
      backgroundsDirectory_(std::move(backgroundsDirectory)),
      backgrounds_(backgrounds) {
  if (platform_) system_ = platform_->platformBrightness();
  value_.palette = value_.activePalette(system_);
}

AppearancePrefs AppearancePrefsStore::parse(const StoredValues& s, Brightness system) {
  AppearancePrefs p;
  const CorvanePalette legacy = paletteFromId(s.get(k::kColorPalette).value_or(""));
  const auto mode = appearanceModeById(s.get(k::kThemeMode).value_or(""));
  p.mode = mode ? *mode : (isDark(legacy) ? AppearanceMode::dark : AppearanceMode::light);
  auto pick = [&](const char* key, bool dark, CorvanePalette fallback) {
    auto named = paletteById(s.get(key).value_or(""));
    if (named && isDark(*named) == dark) return *named;
    if (isDark(legacy) == dark) return legacy;
    return fallback;
  };
  p.lightPalette = pick(k::kLightPalette, false, CorvanePalette::cloud);
  p.darkPalette = pick(k::kDarkPalette, true, CorvanePalette::graphite);
  if (auto v = decode(s.get(k::kCustomBackground))) p.custom = CustomBackground::fromJson(*v);
  p.background = backgroundFromId(s.get(k::kBackground).value_or(""));
  if (p.background == CorvaneBackground::custom && !p.custom.image) p.background = CorvaneBackground::plain;
  if (auto v = decode(s.get(k::kPaneOpacity)); v && v->is_object()) {
    const boost::json::value* o = v->as_object().if_contains("opacity");
    if (o && o->is_number()) p.paneOpacity = clampPaneOpacity(o->to_number<double>());
  }
  std::optional<bool> shade;
  if (auto t = s.get(k::kShadeInactivePanes); t == "true" || t == "false") shade = *t == "true";
  p.panes = PanePrefs::read(s.get(k::kPanes), shade);
  p.autoRenameTabs = s.get(k::kAutoRenameTabs) == "true";
  if (auto v = decode(s.get(k::kPrompt))) p.prompt = PromptPrefs::fromJson(*v);
  p.palette = p.activePalette(system);
  return p;
}

std::vector<std::pair<std::string, std::string>> AppearancePrefsStore::groupEntries(SaveGroup g,
                                                                                    const AppearancePrefs& v) {
  auto json = [](const boost::json::object& o) { return boost::json::serialize(o); };
  switch (g) {
    case G::themes:
      return {{k::kColorPalette, paletteId(v.palette)},
              {k::kThemeMode, appearanceModeId(v.mode)},
              {k::kLightPalette, paletteId(v.lightPalette)},
              {k::kDarkPalette, paletteId(v.darkPalette)}};
    case G::background: return {{k::kBackground, backgroundId(v.background)}};
    case G::custom: return {{k::kCustomBackground, json(v.custom.toJson())}};
    case G::paneOpacity: return {{k::kPaneOpacity, json({{"opacity", v.paneOpacity}})}};
    case G::panes:
      return {{k::kPanes, json(v.panes.toJson())},
              {k::kShadeInactivePanes, v.panes.fade != PaneFade::off ? "true" : "false"}};
    case G::autoRename: return {{k::kAutoRenameTabs, v.autoRenameTabs ? "true" : "false"}};
    case G::prompt: return {{k::kPrompt, json(v.prompt.toJson())}};
  }
  return {};
}

Future<void> AppearancePrefsStore::load() {
  std::vector<std::string> keys = {k::kColorPalette, k::kThemeMode,          k::kLightPalette, k::kDarkPalette,
                                   k::kBackground,   k::kCustomBackground,   k::kPaneOpacity,  k::kShadeInactivePanes,
                                   k::kPanes,        k::kAutoRenameTabs,     k::kPrompt};
  Future<StoredValues> read = readMany(store_, std::move(keys));
  std::optional<StoredValues> stored;
  try {
    stored = co_await guard(read);
  } catch (const std::exception&) {
  }
  if (!stored) {
    loadFailed_ = true;
    AppearancePrefs defaults;
    defaults.palette = defaults.activePalette(system_);
    replace(defaults);
    co_return;
  }
  replace(parse(*stored, system_));
}

void AppearancePrefsStore::replace(AppearancePrefs v) {
  if (v == value_) return;
  value_ = std::move(v);
  notifyListeners();
}

Future<void> AppearancePrefsStore::change(AppearancePrefs v, SaveGroup g) {
  std::optional<Future<void>>& running = saves_[size_t(g)];
  if (v == value_) return running ? *running : readyVoid();
  replace(std::move(v));
  if (running) return *running;
  if (loadFailed_) return readyVoid();
  Future<void> save = saveLoop(g);
  if (!save.isComplete()) running = save;
  return save;
}

Future<void> AppearancePrefsStore::saveLoop(SaveGroup g) {
  for (;;) {
    auto entries = groupEntries(g, value_);
    try {
      for (auto& [key, text] : entries) {
        Future<void> write = store_.write(key, text);
        co_await guard(write);
      }
    } catch (const std::exception&) {
      break;
    }
    if (groupEntries(g, value_) == entries) break;
  }
  saves_[size_t(g)].reset();
}

Future<void> AppearancePrefsStore::setThemes(AppearanceMode mode, CorvanePalette light, CorvanePalette dark) {
  AppearancePrefs next = value_;
  next.mode = mode;
  next.lightPalette = light;
  next.darkPalette = dark;
  next.palette = next.activePalette(system_);
  return change(std::move(next), G::themes);
}

Future<void> AppearancePrefsStore::setPalette(CorvanePalette p) {
  AppearanceMode mode = value_.mode == AppearanceMode::system ? AppearanceMode::system
                        : isDark(p)                           ? AppearanceMode::dark
                                                              : AppearanceMode::light;
  return setThemes(mode, isDark(p) ? value_.lightPalette : p, isDark(p) ? p : value_.darkPalette);
}

Future<void> AppearancePrefsStore::setMode(AppearanceMode m) {
  return setThemes(m, value_.lightPalette, value_.darkPalette);
}

Future<void> AppearancePrefsStore::setBackground(CorvaneBackground b) {
  AppearancePrefs next = value_;
  next.background = b;
  return change(std::move(next), G::background);
}

Future<void> AppearancePrefsStore::setCustomBackground(CustomChanges c) {
  AppearancePrefs next = value_;
  next.custom = value_.custom.copyWith({.dim = c.dim, .fit = c.fit});
  return change(std::move(next), G::custom);
}

Future<void> AppearancePrefsStore::setPaneOpacity(double opacity) {
  AppearancePrefs next = value_;
  next.paneOpacity = clampPaneOpacity(opacity);
  return change(std::move(next), G::paneOpacity);
}

Future<void> AppearancePrefsStore::setPanes(PanePrefs panes) {
  AppearancePrefs next = value_;
  next.panes = panes;
  return change(std::move(next), G::panes);
}

Future<void> AppearancePrefsStore::setShadeInactivePanes(bool shade) {
  if (shade == (value_.panes.fade != PaneFade::off)) return change(value_, G::panes);
  PanePrefs panes = value_.panes;
  panes.fade = shade ? PaneFade::surfaceAndContent : PaneFade::off;
  return setPanes(panes);
}

Future<void> AppearancePrefsStore::setAutoRenameTabs(bool on) {
  AppearancePrefs next = value_;
  next.autoRenameTabs = on;
  return change(std::move(next), G::autoRename);
}

Future<void> AppearancePrefsStore::setPrompt(PromptPrefs prompt) {
  AppearancePrefs next = value_;
  next.prompt = prompt;
  return change(std::move(next), G::prompt);
}

void AppearancePrefsStore::followSystemBrightness() {
  if (following_ || disposed_ || !platform_) return;
  following_ = true;
  auto before = platform_->onPlatformBrightnessChanged;
  ui::PlatformDispatcher* platform = platform_;
  auto mine = guard([this, platform] { applyBrightness(platform->platformBrightness()); });
  platform_->onPlatformBrightnessChanged = [before, mine]() mutable {
    if (before) before();
    mine();
  };
  applyBrightness(platform_->platformBrightness());
}

void AppearancePrefsStore::applyBrightness(Brightness b) {
  system_ = b;
  CorvanePalette active = value_.activePalette(b);
  if (active == value_.palette) return;
  AppearancePrefs next = value_;
  next.palette = active;
  replace(std::move(next));
}

std::string AppearancePrefsStore::backgroundsDirectory() const {
  if (backgroundsDirectory_) return *backgroundsDirectory_;
  return CorvaneFileStore::defaultDirectoryPath() + "/backgrounds";
}

std::optional<std::string> AppearancePrefsStore::customBackgroundFile() const {
  if (!value_.custom.image) return std::nullopt;
  return backgroundsDirectory() + "/" + *value_.custom.image;
}

Future<std::optional<std::string>> AppearancePrefsStore::chooseCustomBackground(std::string path) {
  const std::string dir = backgroundsDirectory();
  Future<std::string> importing = importCustomBackground(std::move(path), dir, backgrounds_);
  std::string name;
  try {
    name = co_await guard(importing);
  } catch (const CustomBackgroundError& e) {
    co_return std::optional<std::string>(e.message());
  }
  AppearancePrefs withImage = value_;
  withImage.custom = value_.custom.copyWith({.image = name});
  Future<void> customSaved = change(std::move(withImage), G::custom);
  Future<void> backgroundSaved = setBackground(CorvaneBackground::custom);
  co_await guard(customSaved);
  co_await guard(backgroundSaved);
  pruneCustomBackgrounds(dir, {.keep = name}, *backgrounds_.fileSystem);
  co_return std::nullopt;
}

Future<void> AppearancePrefsStore::removeCustomBackground() {
  Future<void> backgroundSaved =
      value_.background == CorvaneBackground::custom ? setBackground(CorvaneBackground::plain) : readyVoid();
  AppearancePrefs cleared = value_;
  cleared.custom = value_.custom.copyWith({.clearImage = true});
  Future<void> customSaved = change(std::move(cleared), G::custom);
  co_await guard(backgroundSaved);
  co_await guard(customSaved);
  pruneCustomBackgrounds(backgroundsDirectory(), {}, *backgrounds_.fileSystem);
}

void AppearancePrefsStore::dispose() {
  disposed_ = true;
  Controller::dispose();
}

AppearancePrefsStore& appearancePrefsStore() {
  static AppearancePrefsStore* store = new AppearancePrefsStore(CorvaneFileStore::shared());
  return *store;
}

}  // namespace corvane
