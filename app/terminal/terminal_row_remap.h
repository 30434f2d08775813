// Carries remembered rows (view top, bookmark, find match, selection ends)
// from a buffer to the one a keyframe rebuilt, by the text of each row and
// of its two neighbours.
//
//   std::map<size_t, size_t> moved = remapTerminalRows(oldLines, newLines, {top, bookmark});
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "app/terminal/terminal_buffer.h"

namespace corvane {

// For each row of `rows` inside `oldLines` whose text appears in `newLines`:
// the new line whose text and neighbours match best (more equal neighbours
// first, then nearest to the old row, then the earliest).
std::map<size_t, size_t> remapTerminalRows(const std::vector<std::string>& oldLines,
                                           const std::vector<std::string>& newLines, const std::vector<size_t>& rows);
// The same over two buffers' line texts.
std::map<size_t, size_t> remapTerminalRows(const TerminalBuffer& oldBuffer, const TerminalBuffer& newBuffer,
                                           const std::vector<size_t>& rows);

}  // namespace corvane
