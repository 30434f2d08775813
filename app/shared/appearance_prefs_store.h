// The one holder of the user's appearance choices. It notifies whenever its
// record is replaced by an unequal one and writes every change to the state
// document under flat keys, in seven save groups that each keep one save in
// flight and repeat it until the document holds the current value.
//
//   AppearancePrefsStore& prefs = appearancePrefsStore();
//   co_await prefs.load();                  // at start-up, with the other settings
//   prefs.followSystemBrightness();
//   prefs.setPalette(CorvanePalette::paper);   // mode follows: light
//
// A load that fails (the document locked by another process, say) leaves
// the defaults in force for the session and stops every later save, so a
// document that could not be read is never written over with defaults.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/shared/appearance_prefs.h"
#include "app/shared/custom_background.h"
#include "ui/foundation/controller.h"
#include "ui/scheduler/platform_dispatcher.h"

namespace corvane {

namespace appearance_keys {
inline constexpr const char* kColorPalette = "app_color_palette";
inline constexpr const char* kThemeMode = "app_theme_mode";
inline constexpr const char* kLightPalette = "app_light_palette";
inline constexpr const char* kDarkPalette = "app_dark_palette";
inline constexpr const char* kBackground = "corvane_start_background";
inline constexpr const char* kCustomBackground = "corvane_custom_background";
inline constexpr const char* kPaneOpacity = "corvane_background_behind_corvanes";
inline constexpr const char* kShadeInactivePanes = "corvane_shade_inactive_panes";
inline constexpr const char* kPanes = "corvane_panes_v1";
inline constexpr const char* kAutoRenameTabs = "corvane_auto_rename_tabs";
inline constexpr const char* kPrompt = "workspace_prompt_v1";
}  // namespace appearance_keys

class AppearancePrefsStore : public Controller {
 public:
  enum class SaveGroup { themes, background, custom, paneOpacity, panes, autoRename, prompt };

  // `platform`: where the system brightness comes from (null: the view
  // binding's, when one exists). Both must outlive the store.
  // `backgroundsDirectory`: none means "backgrounds" in the default state folder.
  explicit AppearancePrefsStore(LocalKeyValueStore& store, ui::PlatformDispatcher* platform = nullptr,
                                std::optional<std::string> backgroundsDirectory = std::nullopt,
                                BackgroundSeams backgrounds = {});

  const AppearancePrefs& value() const { return value_; }
  // Reads the eleven keys in one batch and replaces the value. Never fails.
  Future<void> load();
  // True once a load has failed: nothing is written this session.
  bool loadFailed() const { return loadFailed_; }
  // Starts following the platform's light/dark setting (once).
  void followSystemBrightness();
  Brightness systemBrightness() const { return system_; }

  // Each completes when its value is written (or writing gave up); a call
  // that changes nothing returns the group's running save or a done task.
  Future<void> setPalette(CorvanePalette p);
  Future<void> setMode(AppearanceMode m);
  Future<void> setBackground(CorvaneBackground b);
  struct CustomChanges {
    std::optional<double> dim{};
    std::optional<BackgroundFit> fit{};
  };
  Future<void> setCustomBackground(CustomChanges c);
  Future<void> setPaneOpacity(double opacity);
  Future<void> setPanes(PanePrefs panes);
  Future<void> setShadeInactivePanes(bool shade);
  Future<void> setAutoRenameTabs(bool on);
  Future<void> setPrompt(PromptPrefs prompt);

  // The folder of the imported image (not created by asking).
  std::string backgroundsDirectory() const;
  // The current custom image's file, or none without one.
  std::optional<std::string> customBackgroundFile() const;
  // Imports the image at `path` and makes it the background; none on
  // success, else the refusal's text (the preferences stay as they were).
  Future<std::optional<std::string>> chooseCustomBackground(std::string path);
  // Forgets the custom image (plain instead of custom) and empties the folder.
  Future<void> removeCustomBackground();
  // The backend's image codec for imports (start-up installs it).
  void setImageCodec(ui::ImageCodec* codec) { backgrounds_.codec = codec; }

  void dispose() override;

  // The keys and texts a group writes for `v`, in write order.
  static std::vector<std::pair<std::string, std::string>> groupEntries(SaveGroup g, const AppearancePrefs& v);
  // The record the eleven stored texts describe, under `system` brightness.
  static AppearancePrefs parse(const StoredValues& stored, Brightness system);

 protected:
  // Replaces the value (telling listeners when it differs).
  void replace(AppearancePrefs v);
  // Replaces the value and makes sure `g` is being saved.
  Future<void> change(AppearancePrefs v, SaveGroup g);
  LocalKeyValueStore& store() { return store_; }

 private:
  Future<void> saveLoop(SaveGroup g);
  Future<void> setThemes(AppearanceMode mode, CorvanePalette light, CorvanePalette dark);
  void applyBrightness(Brightness b);

  LocalKeyValueStore& store_;
  ui::PlatformDispatcher* platform_;
  std::optional<std::string> backgroundsDirectory_;
  BackgroundSeams backgrounds_;
  AppearancePrefs value_{};
  Brightness system_ = Brightness::light;
  bool following_ = false;
  bool disposed_ = false;
  bool loadFailed_ = false;
  std::array<std::optional<Future<void>>, 7> saves_{};
};

// The process-wide store on CorvaneFileStore::shared(), made on first use.
AppearancePrefsStore& appearancePrefsStore();

}  // namespace corvane
