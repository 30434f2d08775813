#include "app/screens/activity_mark.h"

#include <algorithm>
#include <cctype>

#include "app/core/text_units.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/appearance_prefs_store.h"
#include "app/shared/workspace_bar_style.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/text.h"

namespace corvane {

using namespace ui;

namespace {

class ActivityMarkState final : public ViewState<ActivityMark> {
 public:
  void didChangeDependencies() override { sync(); }
  void didUpdate(const ActivityMark& old) override {
    if (old.args().clock != view().args().clock) stopSpinning();
    sync();
  }
  void dispose() override { stopSpinning(); }

  ViewPtr build(BuildContext& context) override {
    const auto& a = view().args();
    const Size cell = workspaceBarCellSizeOf(context);
    TextStyle style = workspaceBarTextStyle({.color = a.color, .emphasized = a.emphasized});
    style.fontFamilyFallback.push_back("Apple Symbols");
    style.fontFamilyFallback.push_back("DejaVu Sans");
    ViewPtr mark;
    if (a.activity == CorvaneActivity::failed) {
      const double size = std::min(cell.height, style.fontSize.value_or(cell.height));
      mark = make<SizedBox>({.width = cell.width, .height = cell.height,
                             .child = make<Center>({.child = make<AppIcon>({.glyph = AppGlyph::warning, .size = size, .color = a.color})})});
    } else {
      std::string glyph = activityMark(a.activity);
      if (spinning_ && a.clock) glyph = activitySpinnerGlyph(a.clock->frame());
      else if (a.hollowIdle && a.activity == CorvaneActivity::idle) glyph = "○";
      mark = make<SizedBox>({.width = cell.width,
                             .child = make<Clip>({.child = make<Center>({.child = make<Text>(
                                                                             {.data = glyph,
                                                                              .style = style,
                                                                              .textAlign = TextAlign::center,
                                                                              .softWrap = false,
                                                                              .maxLines = 1})})})});
    }
    SemanticsProperties props;
    props.label = activityLabel(a.activity);
    ViewPtr node = make<Semantics>({.properties = props, .child = excludeSemantics(mark)});
    if (a.showTooltip) node = make<Tooltip>({.message = activityLabel(a.activity), .excludeFromSemantics = true, .child = node});
    return node;
  }

 private:
  void sync() {
    const auto& a = view().args();
    const bool spin = a.activity == CorvaneActivity::working && a.animate && a.clock && TickerMode::of(context()) &&
                      !MediaScope::of(context()).disableAnimations;
    if (spin == spinning_) return;
    if (spin) {
      spinning_ = true;
      clock_ = a.clock;
      listener_ = clock_->addListener([this] {
        if (mounted()) setState();
      });
    } else {
      stopSpinning();
    }
  }
  void stopSpinning() {
    if (spinning_ && clock_) clock_->removeListener(listener_);
    spinning_ = false;
    clock_ = nullptr;
  }

  bool spinning_ = false;
  ActivityClock* clock_ = nullptr;
  ListenerId listener_{};
};

}  // namespace

Color activityColor(CorvaneActivity activity, const TerminalTheme& theme, bool colourful) {
  if (!colourful) return theme.foreground;
  switch (activity) {
    case CorvaneActivity::needsInput:
    case CorvaneActivity::starting:
      return theme.ansi[3];
    case CorvaneActivity::failed:
      return theme.ansi[1];
    case CorvaneActivity::done:
      return theme.ansi[2];
    case CorvaneActivity::working:
      return theme.ansi[6];
    default:
      return theme.foreground.withOpacity(0.55);
  }
}

std::string accountInitial(const std::string& name, const std::string& email) {
  std::string_view source = trimWhiteSpace(name);
  if (source.empty()) source = trimWhiteSpace(email);
  if (source.empty()) return "";
  std::string first(cutGraphemes(source, 1));
  if (first.size() == 1) first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
  return first;
}

const char* activitySpinnerGlyph(int frame) {
  static const char* const kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  return kFrames[((frame % 10) + 10) % 10];
}

bool CorvaneActivityMark::animates(bool live, const Swarm* activeTab) {
  if (!live) return false;
  if (!activeTab) return true;
  const bool orchestrator =
      activeTab->kind == kOrchestratorTabKind && activeTab->orchestratorId && activeTab->orchestratorMachineId;
  return activeTab->kind != kStoreTabKind && !orchestrator;
}

ViewPtr CorvaneActivityMark::build(BuildContext& context) const {
  AppTheme::watch(context);
  if (!a_.activity) return make<SizedBox>({.width = 0.0, .height = 0.0});
  const TerminalTheme& theme = terminalThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  return make<Row>(
      {.mainAxisSize = MainAxisSize::min,
       .children = {make<SizedBox>({.width = workspaceBarCellSizeOf(context).width}),
                    make<ActivityMark>({.activity = *a_.activity,
                                        .color = activityColor(*a_.activity, theme, appearancePrefsStore().value().prompt.color),
                                        .animate = animates(a_.live, a_.activeTab),
                                        .showTooltip = true,
                                        .clock = a_.clock})}});
}

std::unique_ptr<State> ActivityMark::createState() const { return std::make_unique<ActivityMarkState>(); }

}  // namespace corvane
