// The status bar's texts and widths: the machines and models counters,
// the share button's label and tooltip, and how the three counters, the
// share button and the subscription strip divide the bar. Pure functions.
//
//   std::string label = footerMachineLabel(footerMachines(machines.table()));
//   StatusBarWidths w = statusBarWidths({.width = 1200, .cell = 8, .counters = {90, 90, 80}});
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/workspace_pane_context.h"
#include "app/state/machine_state.h"

namespace corvane {

// The machines the counter counts: not shared with the user, and this
// computer or not waiting for a link.
std::vector<MachineStateRef> footerMachines(const std::vector<MachineStateRef>& table);
std::string footerMachineLabel(const std::vector<MachineStateRef>& counted);
// "2 linked machines · 1 online · 1 offline." and the command's tooltip.
std::string footerMachineDetail(const std::vector<MachineStateRef>& counted, const std::optional<std::string>& listHint);
// `installed` none: not known yet.
std::string footerModelLabel(std::optional<int> installed);
std::string footerModelDetail(const std::optional<std::string>& installedDetail);

std::string shareLabel(const std::optional<WorkspacePaneContext>& context);
// `machine`: the state of the context's pane's machine, if known.
std::string shareTooltip(const std::optional<WorkspacePaneContext>& context, const MachineStateRef& machine,
                         const std::optional<std::string>& shareHint);

struct StatusBarWidthInputs {
  double width = 0;  // offered to the bar
  double cell = 0;
  bool shareButton = false;  // the experimental switch
  double shareNatural = 0;   // "Share" in the bar style plus two cells
  bool daemonSlot = false;
  // Each counter's label in the grouped bar text, without padding.
  std::array<double, 3> counters{};
  // Per subscription account: the width of its text; the icon is 14 times
  // the text scale.
  std::vector<double> accounts{};
  double textScale = 1;
};

struct StatusBarWidths {
  double share = 0;
  double room = 0;
  std::array<double, 3> counters{};
  double strip = 0;  // 0: no strip
};

StatusBarWidths statusBarWidths(const StatusBarWidthInputs& in);

}  // namespace corvane
