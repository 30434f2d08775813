// The terminal font: the user's choice of family and size and its store, the
// installed font families, and the metrics other views take from the
// terminal font (text styles, the size of one cell, the text scale).
//
//   TerminalFontStore& fonts = terminalFontStore();
//   co_await fonts.load();                        // at start-up
//   fonts.setSelection(TerminalFontSelection::installed("Iosevka"));
//   ui::Size cell = terminalCellSizeOf(context);  // rebuilds on font changes
//
// The store is the app's TerminalFontSource (app/shared/terminal_font.h):
// start-up installs it with setTerminalFontSource.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/corvane_file_store.h"
#include "app/shared/terminal_font.h"
#include "ui/painting/geometry.h"
#include "ui/services/binary_messenger.h"
#include "ui/text/text_style.h"

namespace corvane {

// The preset rows, in the settings' order.
enum class TerminalFontChoice {
  robotoMono,
  sfMono,
  menlo,
  monaco,
  courierNew,
  dejaVuSansMono,
  ubuntuSansMono,
  ubuntuMono,
  liberationMono,
  notoSansMono,
  consolas,
};

struct PresetFontRow {
  std::string name, label, family;
  std::vector<std::string> fallback;
};
const PresetFontRow& presetFontRow(TerminalFontChoice c);
// Every row (all are accepted when loading).
const std::vector<TerminalFontChoice>& allPresetFonts();
// The rows offered for choosing: on Windows only consolas.
std::vector<TerminalFontChoice> offeredPresetFonts();

inline constexpr const char* kTerminalFontFamily = "Consolas";
const std::vector<std::string>& terminalFontFallback();
inline constexpr const char* kTerminalSymbolFontFamily = "Symbols Nerd Font Mono";
// The family's name marks it as a Nerd Font (case-sensitive).
bool isNerdFontFamily(std::string_view family);

// A preset row or an installed family by name.
class TerminalFontSelection {
 public:
  static TerminalFontSelection preset(TerminalFontChoice c) { return TerminalFontSelection(c, {}); }
  static TerminalFontSelection installed(std::string family) {
    return TerminalFontSelection(std::nullopt, std::move(family));
  }
  // None for missing or empty text; "font:" + family (trimmed, not empty);
  // else the preset whose name equals the text exactly.
  static std::optional<TerminalFontSelection> fromStorage(const std::optional<std::string>& text);

  bool isPreset() const { return preset_.has_value(); }
  std::optional<TerminalFontChoice> presetChoice() const { return preset_; }
  const std::string& installedFamily() const { return family_; }
  // A preset's label, or the installed family's name.
  const std::string& label() const;
  // What `terminal_font_family` holds.
  std::string storageText() const;
  bool operator==(const TerminalFontSelection& o) const = default;

 private:
  TerminalFontSelection(std::optional<TerminalFontChoice> p, std::string f) : preset_(p), family_(std::move(f)) {}
  std::optional<TerminalFontChoice> preset_;
  std::string family_;
};

struct InstalledFont {
  std::string family;
  bool monospace = false;
  bool operator==(const InstalledFont&) const = default;
  // "InstalledFont(<family>, monospace: true|false)"
  std::string toString() const;
};

// Names trimmed; empty and dotted names dropped; equal names merged at the
// first (monospace when any is); monospace first, then by lower-case name.
std::vector<InstalledFont> sortInstalledFonts(std::vector<InstalledFont> fonts);

class TerminalFontStore final : public TerminalFontSource {
 public:
  static constexpr const char* kFamilyKey = "terminal_font_family";
  static constexpr const char* kSizeKey = "terminal_font_size";
  static constexpr double kMinSize = 9, kMaxSize = 22, kDefaultSize = 13;

  // `messenger` null: the default messenger at the time of the call.
  explicit TerminalFontStore(LocalKeyValueStore& store, ui::BinaryMessenger* messenger = nullptr);
  ~TerminalFontStore() override;

  const TerminalFont& font() const override { return *style_; }
  const TerminalFontSelection& selection() const { return selection_; }
  double size() const { return style_->size; }
  bool isDefault() const;

  // Reads both keys in one read; any failure gives consolas at 13.
  Future<void> load();
  void setSelection(TerminalFontSelection s);
  void increaseSize();
  void decreaseSize();
  void reset();

  // The installed families, sorted; callers share one answer, and an empty
  // answer is asked again next time.
  Future<std::vector<InstalledFont>> listInstalledFonts();

  // The one style object of a selection and size (sizes clamped).
  static const TerminalFont& styleFor(const TerminalFontSelection& s, double size);

 private:
  void set(TerminalFontSelection s, double size);
  Future<std::vector<InstalledFont>> fetchInstalledFonts();

  LocalKeyValueStore& store_;
  ui::BinaryMessenger* messenger_;
  TerminalFontSelection selection_ = TerminalFontSelection::preset(TerminalFontChoice::consolas);
  const TerminalFont* style_;
  std::optional<Future<std::vector<InstalledFont>>> installed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The process-wide store on CorvaneFileStore::shared().
TerminalFontStore& terminalFontStore();

// The font as a text style: size, family, fallbacks, normal weight, upright,
// line height 1.2, no letter or word spacing.
ui::TextStyle terminalContentStyle(const TerminalFont& font, std::optional<ui::Color> color = std::nullopt);
// The installed source's font with `color`.
ui::TextStyle terminalContentStyle(std::optional<ui::Color> color = std::nullopt);
struct TerminalTextStyleArgs {
  std::optional<ui::Color> color{};
  std::optional<int> fontWeight{};
  std::optional<double> height{};
};
// A plain text style in the installed source's size, family and fallbacks.
ui::TextStyle terminalTextStyle(TerminalTextStyleArgs a = {});
// One cell: a tenth of the width of ten "m", and their line height.
ui::Size terminalCellSize(const TerminalFont& font, double textScale);
// Both rebuild the calling view when the terminal font changes.
ui::Size terminalCellSizeOf(ui::BuildContext& context);
double terminalTextScaleOf(ui::BuildContext& context);

}  // namespace corvane
