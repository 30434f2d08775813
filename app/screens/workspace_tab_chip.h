// One chip of the workspace tab strip: the tab's label centred in the
// width the strip gives it, a shared-tab count, the tab's shortcut hint
// (while Control alone is held) or activity view, and a close button that
// shows on hover. The chip paints a browser-style tab shape and changes
// nothing itself: every action is a callback of the strip.
//
//   make<DesktopWorkspaceTab>({.tabId = "t1", .label = "Build", .selected = true, .onSelect = select});
#pragma once

#include "app/screens/workspace_tab_menu.h"

#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/change_notifier.h"
#include "ui/widgets/framework.h"

namespace corvane {

// Where the chip's parts go in a chip `width` wide.
struct TabChipLayoutInput {
  double width = 0;
  double label = 0;      // the label's natural width
  double indicator = 0;  // I: the indicator slot's width
  double shared = 0;     // S: the shared count's width (0: not shared)
  bool indicatorUsed = false;
  bool enabled = false;
  bool hovered = false;
};
struct TabChipLayout {
  double right = 14;   // room kept on the right
  double after = 0;    // what follows the label
  double labelWidth = 0;
  double labelLeft = 14;
};
TabChipLayout tabChipLayout(const TabChipLayoutInput& in);

// The slot's width: the larger of 16 (with an activity view) and the
// hint's width, within 0..72.
double tabIndicatorWidth(double hintWidth, bool hasActivity);
// "shared tab, 3 corvanes".
std::string tabSharedLabel(int count);
// The label when it is cut, then the tab's own name when it differs.
std::optional<std::string> workspaceTabTooltip(const std::string& label, const std::string& name, bool truncated);

class DesktopWorkspaceTab final : public ui::StatefulView {
 public:
  struct Args {
    std::string tabId{};
    std::string label{};
    bool selected = false;
    bool emphasized = false;
    // True while the tab shortcuts are revealed.
    ValueNotifier<bool>* hintsVisible = nullptr;
    std::function<void()> onSelect{};  // none: the chip is disabled
    std::function<void()> onClose{};
    std::function<void()> onRename{};
    // The context menu's actions (rename comes from onRename).
    TabMenuActions menu{};
    std::optional<std::string> shortcutHint{};
    std::optional<std::string> tooltip{};
    std::optional<std::string> statusLabel{};
    ui::ViewPtr activity{};
    std::optional<int> sharedCount{};
    ui::Key key{};
  };
  explicit DesktopWorkspaceTab(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

  static double labelWidth(ui::BuildContext& context, const std::string& label);
  static double sharedWidth(ui::BuildContext& context, std::optional<int> count);
  static double hintWidth(ui::BuildContext& context, const std::optional<std::string>& hint);
  // Where the whole label fits beside everything else and the close button.
  static double naturalWidth(ui::BuildContext& context, const std::string& label, bool hasActivity,
                             std::optional<int> sharedCount, const std::optional<std::string>& hint);

 private:
  Args a_;
};

}  // namespace corvane
