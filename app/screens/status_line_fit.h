// Fitting the status line's segments into the bar: the widest segments
// shrink first, down to one common cap, and long texts are cut in the
// middle by grapheme clusters.
//
//   std::vector<double> drawn = fitStatusLineWidths(natural, available);
//   std::string shown = middleEllipsis(path, measure, 120);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The widths to draw, summing to at most `available` (the given widths
// when they already fit): each min(width, cap), the cap found by 24 steps
// of bisection.
std::vector<double> fitStatusLineWidths(const std::vector<double>& widths, double available);

// `text`, or its first ⌈k/2⌉ and last ⌊k/2⌋ grapheme clusters around "…"
// for the largest k that `measure` finds no wider than `maxWidth`; "…"
// alone when nothing fits.
std::string middleEllipsis(std::string_view text, const std::function<double(std::string_view)>& measure,
                           double maxWidth);

}  // namespace corvane
