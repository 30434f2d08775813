#include "app/state/pane_preset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace corvane {

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;
// Shape keys compare coordinates at this resolution.
constexpr double kShapeScale = 1e8;
// Main-pane presets are offered up to this many panes.
constexpr int kMaxMainPaneChoice = 9;

constexpr std::array<std::string_view, 22> kIds = {
    "splitLong", "columns", "rows",     "twoOverOne",   "oneOverTwo", "mainLeft",     "auto",      "cols2",
    "cols3",     "cols4",   "cols5",    "middleMain",   "quad",       "mainAndStack", "mainRight", "twoOverThree",
    "balanced2", "balanced3", "balanced4", "balanced5", "mainAndGrid", "mainOverGrid"};

std::vector<PaneRect> lattice(int n, int columns) {
  std::vector<PaneRect> out;
  if (n <= 0) return out;
  int c = std::clamp(columns, 1, n);
  int rows = (n + c - 1) / c;
  for (int i = 0; i < n; ++i) {
    int column = i % c;
    int row = i / c;
    out.push_back({static_cast<double>(column) / c, static_cast<double>(row) / rows,
                   static_cast<double>(column + 1) / c, static_cast<double>(row + 1) / rows});
  }
  return out;
}

std::vector<PaneRect> balancedRows(int n, int columns, bool largerFirst = true) {
  std::vector<PaneRect> out;
  if (n <= 0) return out;
  int k = std::clamp(columns, 1, n);
  int rows = (n + k - 1) / k;
  int base = n / rows;
  int extra = n % rows;
  for (int i = 0; i < rows; ++i) {
    bool larger = largerFirst ? i < extra : i >= rows - extra;
    int m = larger ? base + 1 : base;
    for (int j = 0; j < m; ++j) {
      out.push_back({static_cast<double>(j) / m, static_cast<double>(i) / rows, static_cast<double>(j + 1) / m,
                     static_cast<double>(i + 1) / rows});
    }
  }
  return out;
}

std::vector<PaneRect> mainAndGrid(int n) {
  std::vector<PaneRect> out{{0, 0, 0.5, 1}};
  for (PaneRect r : balancedRows(n - 1, 2)) out.push_back({r.left / 2 + 0.5, r.top, r.right / 2 + 0.5, r.bottom});
  return out;
}

std::vector<PaneRect> mainOverGrid(int n) {
  int c = n == 4 ? 3 : std::clamp(n / 2, 2, 5);  // n / 2 is the ceiling of (n - 1) / 2
  std::vector<PaneRect> out{{0, 0, 1, 0.5}};
  for (PaneRect r : balancedRows(n - 1, c)) out.push_back({r.left, r.top / 2 + 0.5, r.right, r.bottom / 2 + 0.5});
  return out;
}

std::vector<PanePreset> computeChoices(int n) {
  using P = PanePreset;
  std::vector<P> candidates;
  switch (n) {
    case 2: candidates = {P::columns, P::rows}; break;
    case 3: candidates = {P::cols3, P::twoOverOne, P::oneOverTwo, P::mainLeft, P::mainRight, P::rows}; break;
    case 4: candidates = {P::quad, P::mainAndStack, P::mainOverGrid, P::cols4, P::rows}; break;
    case 5:
      candidates = {P::middleMain, P::balanced3, P::twoOverThree, P::mainAndGrid, P::mainOverGrid, P::cols5};
      break;
    default:
      candidates = {P::balanced2, P::balanced3, P::balanced4, P::balanced5};
      if (n <= kMaxMainPaneChoice) {
        candidates.push_back(P::mainAndGrid);
        candidates.push_back(P::mainOverGrid);
      }
  }
  std::vector<P> out;
  std::vector<std::string> shapes;
  for (P p : candidates) {
    std::string shape = paneShapeKey(tilesFor(p, n));
    if (std::find(shapes.begin(), shapes.end(), shape) != shapes.end()) continue;
    shapes.push_back(std::move(shape));
    out.push_back(p);
  }
  return out;
}

}  // namespace

std::string_view panePresetId(PanePreset preset) { return kIds[static_cast<std::size_t>(preset)]; }

std::optional<PanePreset> panePresetById(std::string_view id) {
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    if (kIds[i] == id) return static_cast<PanePreset>(i);
  }
  if (id == "threeColumns") return PanePreset::cols3;
  if (id == "fourColumns") return PanePreset::cols4;
  return std::nullopt;
}

bool supportsCount(PanePreset preset, int n) {
  using P = PanePreset;
  switch (preset) {
    case P::splitLong:
    case P::columns: return n == 2;
    case P::rows: return n >= 2 && n <= 4;
    case P::twoOverOne:
    case P::oneOverTwo:
    case P::mainLeft:
    case P::mainRight: return n == 3;
    case P::quad:
    case P::mainAndStack: return n == 4;
    case P::middleMain:
    case P::twoOverThree: return n == 5;
    case P::cols3: return n >= 3;
    case P::cols4:
    case P::mainOverGrid: return n >= 4;
    case P::cols2:
    case P::automatic:
    case P::cols5:
    case P::balanced2:
    case P::balanced3:
    case P::balanced4:
    case P::balanced5:
    case P::mainAndGrid: return n >= 5;
  }
  return false;
}

std::vector<PaneRect> tilesFor(PanePreset preset, int n, std::optional<int> columns) {
  using P = PanePreset;
  switch (preset) {
    case P::splitLong:
    case P::columns: return {{0, 0, 0.5, 1}, {0.5, 0, 1, 1}};
    case P::rows: return lattice(n, 1);
    case P::twoOverOne: return {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 1, 1}};
    case P::oneOverTwo: return {{0, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}};
    case P::mainLeft: return {{0, 0, 0.5, 1}, {0.5, 0, 1, 0.5}, {0.5, 0.5, 1, 1}};
    case P::mainRight: return {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 1}, {0, 0.5, 0.5, 1}};
    case P::quad: return {{0, 0, 0.5, 0.5}, {0.5, 0, 1, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 0.5, 1, 1}};
    case P::mainAndStack:
      return {{0, 0, 0.5, 1}, {0.5, 0, 1, kThird}, {0.5, kThird, 1, kTwoThirds}, {0.5, kTwoThirds, 1, 1}};
    case P::middleMain:
      return {{0, 0, kThird, 0.5},
              {kThird, 0, kTwoThirds, 1},
              {kTwoThirds, 0, 1, 0.5},
              {0, 0.5, kThird, 1},
              {kTwoThirds, 0.5, 1, 1}};
    case P::twoOverThree: return balancedRows(n, 3, false);
    case P::cols2: return lattice(n, 2);
    case P::automatic: return lattice(n, columns ? *columns : n > 6 ? 4 : 3);
    case P::cols3: return lattice(n, 3);
    case P::cols4: return lattice(n, 4);
    case P::cols5: return lattice(n, 5);
    case P::balanced2: return balancedRows(n, 2);
    case P::balanced3: return balancedRows(n, 3);
    case P::balanced4: return balancedRows(n, 4);
    case P::balanced5: return balancedRows(n, 5);
    case P::mainAndGrid: return mainAndGrid(n);
    case P::mainOverGrid: return mainOverGrid(n);
  }
  return {};
}

const std::vector<PanePreset>& panePresetsForCount(int n) {
  static const std::vector<PanePreset> none;
  if (n < 2) return none;
  static std::map<int, const std::vector<PanePreset>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, computeChoices(n)).first;
  return it->second;
}

std::optional<PanePreset> matchingPanePreset(int n, const std::vector<PaneRect>& tiles) {
  std::string shape = paneShapeKey(tiles);
  for (PanePreset p : panePresetsForCount(n)) {
    if (paneShapeKey(tilesFor(p, n)) == shape) return p;
  }
  return std::nullopt;
}

std::string paneShapeKey(const std::vector<PaneRect>& tiles) {
  std::vector<std::string> texts;
  texts.reserve(tiles.size());
  for (const PaneRect& r : tiles) {
    std::string t;
    for (double v : {r.left, r.top, r.right, r.bottom}) {
      if (!t.empty()) t += ',';
      t += std::to_string(std::llround(v * kShapeScale));
    }
    texts.push_back(std::move(t));
  }
  std::sort(texts.begin(), texts.end());
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ';';
    out += texts[i];
  }
  return out;
}

std::optional<PanePreset> defaultPanePreset(int n) {
  if (n < 2) return std::nullopt;
  switch (n) {
    case 2: return PanePreset::splitLong;
    case 3: return PanePreset::cols3;
    case 4: return PanePreset::quad;
    case 5: return PanePreset::middleMain;
    default: return PanePreset::automatic;
  }
}

}  // namespace corvane
