#include "app/shared/status_line_style.h"

#include <array>
#include <cmath>
#include <functional>

namespace corvane {
namespace {

using T = StatusLineTone;
using F = StatusLineField;
using S = StatusLineStyle;

struct StyleInfo {
  std::string id, label;
};

const std::array<StyleInfo, 12>& styles() {
  static const std::array<StyleInfo, 12> table = {{
      {"standard", "Plain"},
      {"quillfen", "Quillfen"},
      {"pure", "Pure"},
      {"powerlevel10k", "Powerlevel10k Lean"},
      {"spaceship", "Spaceship"},
      {"starship", "Starship"},
      {"bramblest", "Bramblest"},
      {"powerlevel10kRainbow", "Powerlevel10k Rainbow"},
      {"pastelPowerline", "Pastel Powerline"},
      {"catppuccinPowerline", "Catppuccin Powerline"},
      {"tokyoNight", "Tokyo Night"},
      {"gruvboxRainbow", "Gruvbox Rainbow"},
  }};
  return table;
}

// The fixed palette of a style, by tone; 0 means "falls back to the scheme".
using StylePalette = std::array<uint32_t, 11>;

const StylePalette* paletteOf(S s) {
  // Order of StatusLineTone: foreground, muted, black, white, blue, cyan, green, yellow, red, magenta, orange.
  static const StylePalette pastel = {0,          0xFFA89BB8, 0xFF211C2C, 0xFFFFF0F5, 0, 0, 0xFF94C7A2, 0,
                                      0xFFDA627D, 0xFF9A348E, 0xFFFCA17D};
  static const StylePalette catppuccin = {0,          0xFF9399B2, 0xFF11111B, 0xFFCDD6F4, 0,         0, 0xFFA6E3A1,
                                          0xFFF9E2AF, 0xFFF38BA8, 0xFFCBA6F7, 0xFFFAB387};
  static const StylePalette tokyo = {0,          0xFF394260, 0xFF1D2230, 0xFFA3AED2, 0xFF769FF0, 0, 0xFF9ECE6A, 0,
                                     0xFFF7768E, 0xFFBB9AF7, 0};
  static const StylePalette gruvbox = {0,          0xFFA89984, 0xFF1D2021, 0xFFFBF1C7, 0,         0xFF689D6A,
                                       0xFF98971A, 0xFFD79921, 0xFFCC241D, 0xFFB16286, 0xFFD65D0E};
  switch (s) {
    case S::pastelPowerline: return &pastel;
    case S::catppuccinPowerline: return &catppuccin;
    case S::tokyoNight: return &tokyo;
    case S::gruvboxRainbow: return &gruvbox;
    default: return nullptr;
  }
}

struct SegmentedLook {
  T machineInk, machineFill, projectInk, projectFill, branchInk, branchFill;
};

SegmentedLook segmentedLook(S s) {
  switch (s) {
    case S::bramblest: return {T::white, T::black, T::white, T::blue, T::black, T::green};
    case S::powerlevel10kRainbow: return {T::black, T::white, T::white, T::blue, T::black, T::green};
    case S::pastelPowerline: return {T::white, T::magenta, T::black, T::red, T::black, T::orange};
    case S::catppuccinPowerline: return {T::black, T::red, T::black, T::orange, T::black, T::yellow};
    case S::tokyoNight: return {T::black, T::white, T::black, T::blue, T::blue, T::muted};
    default: return {T::black, T::orange, T::black, T::yellow, T::black, T::cyan};  // gruvboxRainbow
  }
}

// A piece of a minimal style: texts with their tones.
using Piece = std::vector<std::pair<std::string, T>>;

struct MinimalLook {
  T machineTone;
  std::string firstSeparator;
  std::function<Piece(const std::string&)> project;
  std::string secondSeparator;
  std::function<Piece(const std::string&)> branch;
  std::optional<std::pair<std::string, T>> endMark;
};

MinimalLook minimalLook(S s, bool separateMachine) {
  auto one = [](T tone) { return [tone](const std::string& t) { return Piece{{t, tone}}; }; };
  switch (s) {
    case S::quillfen:
      return {T::foreground, "  ", [](const std::string& p) { return Piece{{"➜ ", T::green}, {p, T::cyan}}; }, " ",
              [](const std::string& b) { return Piece{{"git:(", T::blue}, {b, T::red}, {")", T::blue}}; },
              std::nullopt};
    case S::pure: return {T::muted, "  ", one(T::blue), " ", one(T::muted), std::pair{std::string(" ❯"), T::magenta}};
    case S::powerlevel10k:
      return {T::yellow, "  ", one(T::blue), "  ", one(T::green), std::pair{std::string(" >"), T::green}};
    case S::spaceship: return {T::foreground, " in ", one(T::cyan), " on ", one(T::magenta), std::nullopt};
    case S::starship:
      return {T::muted, " ", one(T::cyan), " on ", one(T::magenta), std::pair{std::string(" ❯"), T::green}};
    default:
      return {T::cyan, separateMachine ? "  " : ":", one(T::cyan), "  ",
              [](const std::string& b) { return Piece{{"(" + b + ")", T::green}}; }, std::nullopt};
  }
}

Color blend(Color from, Color to, double t) { return Color::lerp(from, to, t); }

Color resolveTone(T tone, S style, const StatusLineScheme& k) {
  if (const StylePalette* p = paletteOf(style)) {
    if (uint32_t v = (*p)[size_t(tone)]) return Color(v);
  }
  switch (tone) {
    case T::foreground: return k.foreground;
    case T::muted: return blend(k.background, k.foreground, 0.55);
    case T::black: return k.black;
    case T::white: return k.white;
    case T::blue: return k.blue;
    case T::cyan: return k.cyan;
    case T::green: return k.green;
    case T::yellow: return k.yellow;
    case T::red: return k.red;
    case T::magenta: return k.magenta;
    case T::orange: return k.yellow;
  }
  return k.foreground;
}

// The higher-contrast of the two on `fill`, `second` on a tie.
Color betterOf(Color first, Color second, Color fill) {
  return contrastRatio(first, fill) > contrastRatio(second, fill) ? first : second;
}

double channel(int v) {
  double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

const std::string& statusLineStyleId(StatusLineStyle s) { return styles()[size_t(s)].id; }
const std::string& statusLineStyleLabel(StatusLineStyle s) { return styles()[size_t(s)].label; }

StatusLineStyle statusLineStyleFromId(std::string_view id) {
  for (size_t i = 0; i < styles().size(); ++i) {
    if (styles()[i].id == id) return StatusLineStyle(i);
  }
  return S::standard;
}

bool isSegmented(S s) { return int(s) >= int(S::bramblest); }
bool hasBranchSymbol(S s) { return isSegmented(s) || s == S::starship || s == S::powerlevel10k || s == S::spaceship; }
bool hasRoundedStart(S s) { return paletteOf(s) != nullptr; }
bool hasRoundedEnd(S s) { return hasRoundedStart(s) && s != S::pastelPowerline; }

std::string StatusLineParts::text() const {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i && isSegmented(style)) out += "  ";
    out += segments[i].text;
  }
  return out;
}

std::vector<StatusLineComponent> StatusLineParts::components() const {
  std::vector<StatusLineComponent> out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (out.empty() || out.back().field != segments[i].field) {
      out.push_back({segments[i].field, i, {style, {}}});
    }
    out.back().parts.segments.push_back(segments[i]);
  }
  return out;
}

boost::json::object StatusLinePaintSegment::toJson() const {
  boost::json::object o;
  o["text"] = text;
  o["foreground"] = int64_t(foreground.argb);
  if (background) o["background"] = int64_t(background->argb);
  if (branchSymbol) o["branchSymbol"] = true;
  return o;
}

StatusLineParts statusLineParts(std::optional<std::string> branch, const std::string& machine,
                                const std::string& project, StatusLineOptions options) {
  const S style = options.style;
  const std::string branchText = branch.value_or("");
  StatusLineParts parts{style, {}};
  auto add = [&](std::string text, T tone, std::optional<T> fill, std::optional<F> field) {
    if (text.empty()) return;
    bool symbol = field == F::branch && hasBranchSymbol(style) && text == branchText;
    parts.segments.push_back({std::move(text), tone, fill, field, symbol});
  };
  if (isSegmented(style)) {
    SegmentedLook l = segmentedLook(style);
    add(machine, l.machineInk, l.machineFill, F::machine);
    add(project, l.projectInk, l.projectFill, F::project);
    add(branchText, l.branchInk, l.branchFill, F::branch);
    return parts;
  }
  MinimalLook l = minimalLook(style, options.separateMachine);
  const bool showMachine = !machine.empty(), showProject = !project.empty(), showBranch = !branchText.empty();
  add(machine, l.machineTone, std::nullopt, F::machine);
  if (showProject) {
    if (showMachine) add(l.firstSeparator, T::foreground, std::nullopt, std::nullopt);
    for (auto& [t, tone] : l.project(project)) add(t, tone, std::nullopt, F::project);
  }
  if (showBranch) {
    if (showMachine || showProject) add(l.secondSeparator, T::foreground, std::nullopt, std::nullopt);
    for (auto& [t, tone] : l.branch(branchText)) add(t, tone, std::nullopt, F::branch);
  }
  if ((showMachine || showProject || showBranch) && l.endMark) {
    F last = showBranch ? F::branch : showProject ? F::project : F::machine;
    add(l.endMark->first, l.endMark->second, std::nullopt, last);
  }
  return parts;
}

StatusLineParts pullRequestStatusLineParts(int number, std::string_view state, StatusLineStyle style) {
  StatusLineSegment seg{"#" + std::to_string(number), T::foreground, std::nullopt, std::nullopt, false};
  if (isSegmented(style)) {
    seg.tone = state == "Open" || state == "Draft" ? T::black : T::white;
    seg.background = state == "Open"     ? T::green
                     : state == "Merged" ? T::magenta
                     : state == "Closed" ? T::red
                                         : T::muted;
  }
  return {style, {seg}};
}

std::vector<StatusLinePaintSegment> statusLinePaintSegments(const StatusLineParts& parts,
                                                            const StatusLineScheme& scheme, bool color,
                                                            int segmentOffset, PaintOptions options) {
  const S style = parts.style;
  const bool colour = color && style != S::standard;
  const StylePalette* palette = paletteOf(style);
  std::vector<StatusLinePaintSegment> out;
  for (size_t i = 0; i < parts.segments.size(); ++i) {
    const StatusLineSegment& seg = parts.segments[i];
    std::optional<Color> fill;
    if (seg.background) {
      if (colour) {
        fill = resolveTone(*seg.background, style, scheme);
      } else {
        bool odd = (segmentOffset + int(i)) % 2 != 0;
        fill = blend(scheme.background, scheme.foreground, odd ? 0.22 : 0.12);
      }
    }
    Color ink = colour ? resolveTone(seg.tone, style, scheme) : scheme.foreground;
    if (!fill && options.surfaceBackground) {
      ink = statusLineInkOnSurface(ink, *options.surfaceBackground);
    } else if (colour && fill && palette && contrastRatio(ink, *fill) < 4.5) {
      Color paletteInk = betterOf(resolveTone(T::black, style, scheme), resolveTone(T::white, style, scheme), *fill);
      ink = contrastRatio(paletteInk, *fill) >= 4.5 ? paletteInk : betterOf(ui::kBlack, ui::kWhite, *fill);
    }
    out.push_back({seg.text, ink, fill, seg.branchSymbol});
  }
  return out;
}

double relativeLuminance(Color c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(Color a, Color b) {
  double la = relativeLuminance(a), lb = relativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

Color statusLineInkOnSurface(Color ink, Color surface) {
  auto over = [surface](Color c) { return Color::alphaBlend(c, surface); };
  if (contrastRatio(over(ink), surface) >= 4.5) return ink;
  Color target = contrastRatio(over(ui::kBlack), surface) > contrastRatio(over(ui::kWhite), surface) ? ui::kBlack
                                                                                                      : ui::kWhite;
  double lo = 0, hi = 1;
  for (int step = 0; step < 20; ++step) {
    double mid = (lo + hi) / 2;
    double ratio = contrastRatio(over(blend(ink, target, mid)), surface);
    if (std::isnan(ratio) || ratio >= 4.5) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return blend(ink, target, hi);
}

}  // namespace corvane
