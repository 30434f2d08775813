#include "app/state/tab_activity_prefs.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/core/text_units.h"

namespace corvane {

namespace {

constexpr char kLastWidthKey[] = "tab_activity.width";

std::optional<double> storedWidth(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trimWhiteSpace(*text);
  double d = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return d;
}

}  // namespace

double TabActivityPrefs::clampWidth(double width) {
  if (!std::isfinite(width)) return kDefaultWidth;
  return std::clamp(width, kMinWidth, kMaxWidth);
}

Future<void> TabActivityPrefs::load(const std::string& tab) {
  if (auto it = loads_.find(tab); it != loads_.end()) return it->second;
  Future<void> reading = read(tab);
  loads_.emplace(tab, reading);
  return reading;
}

Future<void> TabActivityPrefs::read(std::string tab) {
  StoredValues stored;
  try {
    auto reading = guard(readMany(store_, {openKey(tab), widthKey(tab), kLastWidthKey}));
    stored = co_await reading;
  } catch (...) {
    co_return;
  }
  if (isDisposed()) co_return;
  bool changed = false;
  if (!open_.contains(tab) && stored.get(openKey(tab)) == "1") {
    open_[tab] = true;
    changed = true;
  }
  if (std::optional<double> w = storedWidth(stored.get(widthKey(tab))); w && !widths_.contains(tab)) {
    widths_[tab] = clampWidth(*w);
    changed = true;
  }
  if (std::optional<double> last = storedWidth(stored.get(kLastWidthKey)); last && !lastWidth_) {
    lastWidth_ = clampWidth(*last);
    changed = true;
  }
  if (changed) notifyListeners();
}

bool TabActivityPrefs::isOpen(const std::string& tab) const {
  auto it = open_.find(tab);
  return it != open_.end() && it->second;
}

void TabActivityPrefs::setOpen(const std::string& tab, bool value) {
  if (open_.contains(tab) && isOpen(tab) == value) return;
  open_[tab] = value;
  notifyListeners();
  Future<void> writing = value ? store_.write(openKey(tab), "1") : store_.deleteKey(openKey(tab));
  writing.ignore();
}

double TabActivityPrefs::widthOf(const std::string& tab) const {
  if (auto it = widths_.find(tab); it != widths_.end()) return it->second;
  return lastWidth_.value_or(kDefaultWidth);
}

void TabActivityPrefs::setWidth(const std::string& tab, double width) {
  const double w = clampWidth(width);
  if (auto it = widths_.find(tab); it != widths_.end() && it->second == w) return;
  widths_[tab] = w;
  notifyListeners();
}

void TabActivityPrefs::commitWidth(const std::string& tab) {
  auto it = widths_.find(tab);
  if (it == widths_.end()) return;
  lastWidth_ = it->second;
  const std::string text = std::to_string(static_cast<int64_t>(std::llround(it->second)));
  store_.write(widthKey(tab), text).ignore();
  store_.write(kLastWidthKey, text).ignore();
}

}  // namespace corvane
