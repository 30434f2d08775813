#include "app/terminal/pane/terminal_font_store.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "app/shared/text_measure.h"
#include "ui/foundation/async.h"
#include "ui/services/method_channel.h"
#include "ui/widgets/text.h"

namespace corvane {
namespace {

std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

double clampSize(double size) { return std::clamp(size, TerminalFontStore::kMinSize, TerminalFontStore::kMaxSize); }

// A decimal number, the whole text; none otherwise.
std::optional<double> parseSize(const std::string& text) {
  std::string t = trimmed(text);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "13.0", "14.5": the size as decimal text with at least one decimal.
std::string sizeText(double size) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, size);
  std::string s(buf, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

const PresetFontRow& presetFontRow(TerminalFontChoice c) {
  static const std::vector<PresetFontRow> rows = {
      {"robotoMono",
       "Roboto Mono",
       "Roboto Mono",
       {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "monospace"}},
      {"sfMono", "SF Mono", ".AppleSystemUIFontMonospaced", {"Menlo", "Monaco", "Courier New", "monospace"}},
      {"menlo", "Menlo", "Menlo", {"Monaco", "Courier New", "monospace"}},
      {"monaco", "Monaco", "Monaco", {"Menlo", "Courier New", "monospace"}},
      {"courierNew", "Courier New", "Courier New", {"Menlo", "Monaco", "monospace"}},
      {"dejaVuSansMono",
       "DejaVu Sans Mono",
       "DejaVu Sans Mono",
       {"Ubuntu Sans Mono", "Noto Sans Mono", "Liberation Mono", "monospace"}},
      {"ubuntuSansMono",
       "Ubuntu Sans Mono",
       "Ubuntu Sans Mono",
       {"Ubuntu Mono", "DejaVu Sans Mono", "Noto Sans Mono", "monospace"}},
      {"ubuntuMono", "Ubuntu Mono", "Ubuntu Mono", {"Ubuntu Sans Mono", "DejaVu Sans Mono", "monospace"}},
      {"liberationMono", "Liberation Mono", "Liberation Mono", {"DejaVu Sans Mono", "Noto Sans Mono", "monospace"}},
      {"notoSansMono", "Noto Sans Mono", "Noto Sans Mono", {"DejaVu Sans Mono", "Liberation Mono", "monospace"}},
      {"consolas", "Consolas", "Consolas", {"Cascadia Mono", "Courier New", "monospace"}},
  };
  return rows[static_cast<size_t>(c)];
}

const std::vector<TerminalFontChoice>& allPresetFonts() {
  static const std::vector<TerminalFontChoice> all = {
      TerminalFontChoice::robotoMono,     TerminalFontChoice::sfMono,     TerminalFontChoice::menlo,
      TerminalFontChoice::monaco,         TerminalFontChoice::courierNew, TerminalFontChoice::dejaVuSansMono,
      TerminalFontChoice::ubuntuSansMono, TerminalFontChoice::ubuntuMono, TerminalFontChoice::liberationMono,
      TerminalFontChoice::notoSansMono,   TerminalFontChoice::consolas};
  return all;
}

std::vector<TerminalFontChoice> offeredPresetFonts() {
#ifdef _WIN32
  return {TerminalFontChoice::consolas};
#else
  return allPresetFonts();
#endif
}

const std::vector<std::string>& terminalFontFallback() {
  static const std::vector<std::string> f = {"Cascadia Mono", "Courier New", "monospace"};
  return f;
}

bool isNerdFontFamily(std::string_view family) {
  static const std::regex nerd(R"((?:^|\s)(?:Nerd Font|NFM?|NFP)(?:\s|$))");
  return std::regex_search(family.begin(), family.end(), nerd);
}

std::optional<TerminalFontSelection> TerminalFontSelection::fromStorage(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  constexpr std::string_view kPrefix = "font:";
  if (text->starts_with(kPrefix)) {
    std::string family = trimmed(std::string_view(*text).substr(kPrefix.size()));
    if (family.empty()) return std::nullopt;
    return installed(std::move(family));
  }
  for (TerminalFontChoice c : allPresetFonts())
    if (presetFontRow(c).name == *text) return preset(c);
  return std::nullopt;
}

const std::string& TerminalFontSelection::label() const { return preset_ ? presetFontRow(*preset_).label : family_; }

std::string TerminalFontSelection::storageText() const {
  return preset_ ? presetFontRow(*preset_).name : "font:" + family_;
}

std::string InstalledFont::toString() const {
  return "InstalledFont(" + family + ", monospace: " + (monospace ? "true" : "false") + ")";
}

std::vector<InstalledFont> sortInstalledFonts(std::vector<InstalledFont> fonts) {
  std::vector<InstalledFont> merged;
  std::map<std::string, size_t> at;
  for (InstalledFont& f : fonts) {
    std::string name = trimmed(f.family);
    if (name.empty() || name.starts_with('.')) continue;
    auto [it, fresh] = at.emplace(name, merged.size());
    if (fresh) {
      merged.push_back({std::move(name), f.monospace});
    } else {
      merged[it->second].monospace = merged[it->second].monospace || f.monospace;
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const InstalledFont& a, const InstalledFont& b) {
    if (a.monospace != b.monospace) return a.monospace;
    return lowered(a.family) < lowered(b.family);
  });
  return merged;
}

const TerminalFont& TerminalFontStore::styleFor(const TerminalFontSelection& s, double size) {
  static std::map<std::pair<std::string, double>, std::unique_ptr<TerminalFont>> cache;
  size = clampSize(size);
  auto& slot = cache[{s.storageText(), size}];
  if (!slot) {
    auto f = std::make_unique<TerminalFont>();
    f->size = size;
    f->height = 1.2;
    if (auto c = s.presetChoice()) {
      f->family = presetFontRow(*c).family;
      f->fallback = presetFontRow(*c).fallback;
    } else {
      f->family = s.installedFamily();
      f->fallback = {kTerminalFontFamily};
      f->fallback.insert(f->fallback.end(), terminalFontFallback().begin(), terminalFontFallback().end());
    }
    if (!isNerdFontFamily(f->family)) f->symbolFamily = kTerminalSymbolFontFamily;
    slot = std::move(f);
  }
  return *slot;
}

TerminalFontStore::TerminalFontStore(LocalKeyValueStore& store, ui::BinaryMessenger* messenger)
    : store_(store), messenger_(messenger), style_(&styleFor(selection_, kDefaultSize)) {}

TerminalFontStore::~TerminalFontStore() { *alive_ = false; }

bool TerminalFontStore::isDefault() const {
  return selection_ == TerminalFontSelection::preset(TerminalFontChoice::consolas) && size() == kDefaultSize;
}

Future<void> TerminalFontStore::load() {
  std::shared_ptr<bool> alive = alive_;
  Future<StoredValues> read = readMany(store_, {kFamilyKey, kSizeKey});
  TerminalFontSelection selection = TerminalFontSelection::preset(TerminalFontChoice::consolas);
  double size = kDefaultSize;
  try {
    StoredValues stored = co_await read;
    std::optional<std::string> sizeStored = stored.get(kSizeKey);
    std::optional<double> parsed = sizeStored ? parseSize(*sizeStored) : std::optional<double>(kDefaultSize);
    if (parsed) {
      size = *parsed;
      if (auto s = TerminalFontSelection::fromStorage(stored.get(kFamilyKey))) selection = *s;
    }
  } catch (const std::exception&) {
  }
  if (!*alive) co_return;
  // Loading shows what is stored; it writes nothing back.
  selection_ = selection;
  const TerminalFont* style = &styleFor(selection, size);
  if (style != style_) {
    style_ = style;
    notifyListeners();
  }
}

void TerminalFontStore::set(TerminalFontSelection s, double size) {
  const TerminalFont* style = &styleFor(s, size);
  selection_ = std::move(s);
  if (style == style_) return;
  style_ = style;
  notifyListeners();
  try {
    store_.write(kFamilyKey, selection_.storageText()).ignore();
    store_.write(kSizeKey, sizeText(style_->size)).ignore();
  } catch (const std::exception&) {
  }
}

void TerminalFontStore::setSelection(TerminalFontSelection s) { set(std::move(s), size()); }
void TerminalFontStore::increaseSize() { set(selection_, size() + 1); }
void TerminalFontStore::decreaseSize() { set(selection_, size() - 1); }
void TerminalFontStore::reset() { set(TerminalFontSelection::preset(TerminalFontChoice::consolas), kDefaultSize); }

Future<std::vector<InstalledFont>> TerminalFontStore::listInstalledFonts() {
  if (!installed_) {
    installed_ = fetchInstalledFonts();
    std::shared_ptr<bool> alive = alive_;
    installed_->onComplete([this, alive] {
      if (!*alive || !installed_) return;
      // An empty answer is not kept: the next call asks again.
      if (installed_->value().empty()) installed_.reset();
    });
  }
  return *installed_;
}

Future<std::vector<InstalledFont>> TerminalFontStore::fetchInstalledFonts() {
  std::vector<InstalledFont> fonts;
  try {
    ui::MethodChannel channel("corvane/fonts", messenger_);
    Future<ui::EncodableValue> call = withTimeout(channel.invokeMethod("listFonts"), std::chrono::seconds(10));
    ui::EncodableValue answer = co_await call;
    if (const auto* list = answer.get<ui::EncodableList>()) {
      for (const ui::EncodableValue& entry : *list) {
        if (!entry.get<ui::EncodableMap>()) continue;
        const ui::EncodableValue* family = entry.find(ui::EncodableValue("family"));
        if (!family || !family->asString()) continue;
        const ui::EncodableValue* mono = entry.find(ui::EncodableValue("mono"));
        bool monospace = mono && mono->get<bool>() && *mono->get<bool>();
        fonts.push_back({*family->asString(), monospace});
      }
    }
  } catch (const std::exception&) {
    co_return std::vector<InstalledFont>{};
  }
  co_return sortInstalledFonts(std::move(fonts));
}

TerminalFontStore& terminalFontStore() {
  static TerminalFontStore* store = new TerminalFontStore(CorvaneFileStore::shared());
  return *store;
}

ui::TextStyle terminalContentStyle(const TerminalFont& font, std::optional<ui::Color> color) {
  return ui::TextStyle{.color = color,
                       .fontFamily = font.family,
                       .fontFamilyFallback = font.fallback,
                       .fontSize = font.size,
                       .fontWeight = 400,
                       .italic = false,
                       .letterSpacing = 0,
                       .wordSpacing = 0,
                       .height = font.height};
}

ui::TextStyle terminalContentStyle(std::optional<ui::Color> color) {
  return terminalContentStyle(terminalFontSource().font(), color);
}

ui::TextStyle terminalTextStyle(TerminalTextStyleArgs a) {
  const TerminalFont& f = terminalFontSource().font();
  return ui::TextStyle{.color = a.color,
                       .fontFamily = f.family,
                       .fontFamilyFallback = f.fallback,
                       .fontSize = f.size,
                       .fontWeight = a.fontWeight,
                       .height = a.height};
}

ui::Size terminalCellSize(const TerminalFont& font, double textScale) {
  ui::Size ten = singleLineSize("mmmmmmmmmm", terminalContentStyle(font), textScale);
  return {ten.width / 10, ten.height};
}

ui::Size terminalCellSizeOf(ui::BuildContext& context) {
  TerminalFontScope::watch(context);
  return terminalCellSize(terminalFontSource().font(), ui::MediaScope::textScaleOf(context));
}

double terminalTextScaleOf(ui::BuildContext& context) {
  TerminalFontScope::watch(context);
  return terminalFontSource().font().size * ui::MediaScope::textScaleOf(context) / 13.0;
}

}  // namespace corvane
