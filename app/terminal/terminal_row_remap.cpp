#include "app/terminal/terminal_row_remap.h"

#include <optional>
#include <set>
#include <unordered_map>

namespace corvane {

namespace {

using Text = std::optional<std::string>;

Text at(const std::vector<std::string>& lines, size_t i, int offset) {
  if (offset < 0 && i == 0) return std::nullopt;
  const size_t j = i + static_cast<size_t>(offset);
  if (j >= lines.size()) return std::nullopt;
  return lines[j];
}

size_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

std::vector<std::string> textsOf(const TerminalBuffer& b) {
  std::vector<std::string> out;
  out.reserve(b.lineCount());
  for (size_t i = 0; i < b.lineCount(); ++i) out.push_back(b.lineText(i));
  return out;
}

}  // namespace

std::map<size_t, size_t> remapTerminalRows(const std::vector<std::string>& oldLines,
                                           const std::vector<std::string>& newLines, const std::vector<size_t>& rows) {
  std::map<size_t, size_t> out;
  std::set<size_t> kept;
  for (size_t r : rows) {
    if (r < oldLines.size()) kept.insert(r);
  }
  if (kept.empty() || newLines.empty()) return out;
  struct Best {
    int score = -1;
    size_t line = 0;
  };
  std::unordered_map<std::string, std::vector<size_t>> byText;
  for (size_t r : kept) byText[oldLines[r]].push_back(r);
  std::map<size_t, Best> best;
  for (size_t i = 0; i < newLines.size(); ++i) {
    const auto found = byText.find(newLines[i]);
    if (found == byText.end()) continue;
    const Text prev = at(newLines, i, -1);
    const Text next = at(newLines, i, 1);
    for (size_t r : found->second) {
      const int score = (at(oldLines, r, -1) == prev ? 1 : 0) + (at(oldLines, r, 1) == next ? 1 : 0);
      Best& b = best[r];
      if (score > b.score || (score == b.score && distance(i, r) < distance(b.line, r))) b = Best{score, i};
    }
  }
  for (const auto& [r, b] : best) out[r] = b.line;
  return out;
}

std::map<size_t, size_t> remapTerminalRows(const TerminalBuffer& oldBuffer, const TerminalBuffer& newBuffer,
                                           const std::vector<size_t>& rows) {
  return remapTerminalRows(textsOf(oldBuffer), textsOf(newBuffer), rows);
}

}  // namespace corvane
