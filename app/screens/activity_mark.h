// One agent activity drawn as a single glyph in a bar cell: a spinner
// while the agent works (all spinners on one shared clock), a failure
// icon when it failed, otherwise the activity's own mark; and the colour a
// mark takes from the terminal theme.
//
//   make<ActivityMark>({.activity = CorvaneActivity::working, .color = c, .animate = true, .clock = &clock});
#pragma once

#include <string>

#include "app/state/activity_clock.h"
#include "app/state/activity_state.h"
#include "app/state/swarm.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/framework.h"

namespace corvane {

// The mark's colour; with `colourful` off always the theme's foreground.
ui::Color activityColor(CorvaneActivity activity, const TerminalTheme& theme, bool colourful);
// The first grapheme of the name (else the e-mail address), upper case.
std::string accountInitial(const std::string& name, const std::string& email);
// The spinner glyph of clock frame `frame` (0..9).
const char* activitySpinnerGlyph(int frame);

class ActivityMark final : public ui::StatefulView {
 public:
  struct Args {
    CorvaneActivity activity = CorvaneActivity::idle;
    ui::Color color{};
    bool animate = false;
    bool emphasized = false;
    bool showTooltip = false;
    bool hollowIdle = false;
    ActivityClock* clock = nullptr;  // none: never spins
    ui::Key key{};
  };
  explicit ActivityMark(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// One agent's mark in a pane header, after a gap of one bar cell: nothing
// while its activity is unknown; it spins only in a pane laid out in the
// active tab, never on the store tab or an orchestrator tab.
//
//   make<CorvaneActivityMark>({.activity = activityOf(m, a), .live = live, .activeTab = &tab, .clock = &clock});
class CorvaneActivityMark final : public ui::StatelessView {
 public:
  struct Args {
    std::optional<CorvaneActivity> activity{};
    bool live = false;
    const Swarm* activeTab = nullptr;
    ActivityClock* clock = nullptr;
    ui::Key key{};
  };
  explicit CorvaneActivityMark(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  ui::ViewPtr build(ui::BuildContext& context) const override;
  static bool animates(bool live, const Swarm* activeTab);

 private:
  Args a_;
};

}  // namespace corvane
