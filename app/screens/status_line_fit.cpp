#include "app/screens/status_line_fit.h"

#include <algorithm>
#include <numeric>

#include "app/core/text_units.h"

namespace corvane {

std::vector<double> fitStatusLineWidths(const std::vector<double>& widths, double available) {
  const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
  if (total <= available) return widths;
  double low = 0;
  double high = 0;
  for (double w : widths) high = std::max(high, w);
  for (int step = 0; step < 24; ++step) {
    const double mid = (low + high) / 2;
    double sum = 0;
    for (double w : widths) sum += std::min(w, mid);
    if (sum <= available) {
      low = mid;
    } else {
      high = mid;
    }
  }
  std::vector<double> out;
  out.reserve(widths.size());
  for (double w : widths) out.push_back(std::min(w, low));
  return out;
}

std::string middleEllipsis(std::string_view text, const std::function<double(std::string_view)>& measure,
                           double maxWidth) {
  if (measure(text) <= maxWidth + 0.01) return std::string(text);
  const std::size_t n = graphemeLength(text);
  auto keep = [&](std::size_t k) {
    const std::size_t front = (k + 1) / 2;
    const std::size_t back = k / 2;
    std::string out(cutGraphemes(text, front));
    out += "…";
    out += text.substr(cutGraphemes(text, n - back).size());
    return out;
  };
  std::size_t low = 0;
  std::size_t high = n > 0 ? n - 1 : 0;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (measure(keep(mid)) > maxWidth) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  return keep(low);
}

}  // namespace corvane
