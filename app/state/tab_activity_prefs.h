// Whether the tab activity sidebar is open, and how wide it is, per desk
// tab; read once per tab from the per-user document and written back on
// change. Values the user set before a read finished are kept.
//
//   TabActivityPrefs prefs(store);
//   prefs.load("t1").ignore();
//   prefs.toggle("t1");
//   prefs.setWidth("t1", prefs.widthOf("t1") + dx);   // while dragging
//   prefs.commitWidth("t1");                          // at the drag's end
//
// UI loop only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/core/corvane_file_store.h"
#include "ui/foundation/controller.h"

namespace corvane {

class TabActivityPrefs final : public Controller {
 public:
  static constexpr double kMinWidth = 220;
  static constexpr double kMaxWidth = 480;
  static constexpr double kDefaultWidth = 280;

  // `store` must outlive this object.
  explicit TabActivityPrefs(LocalKeyValueStore& store) : store_(store) {}

  static std::string openKey(const std::string& tab) { return "tab_activity.open." + tab; }
  static std::string widthKey(const std::string& tab) { return "tab_activity.width." + tab; }
  static double clampWidth(double width);

  // The one read of the tab's values; later calls get the same future.
  Future<void> load(const std::string& tab);
  bool isOpen(const std::string& tab) const;
  void toggle(const std::string& tab) { setOpen(tab, !isOpen(tab)); }
  void setOpen(const std::string& tab, bool value);
  double widthOf(const std::string& tab) const;
  // Live, while dragging: nothing is written.
  void setWidth(const std::string& tab, double width);
  // Keeps the tab's width as the last one, in whole pixels.
  void commitWidth(const std::string& tab);

 private:
  Future<void> read(std::string tab);

  LocalKeyValueStore& store_;
  std::map<std::string, bool> open_;
  std::map<std::string, double> widths_;
  std::map<std::string, Future<void>> loads_;
  std::optional<double> lastWidth_;
};

}  // namespace corvane
