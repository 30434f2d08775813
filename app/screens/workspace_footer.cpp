#include "app/screens/workspace_footer.h"

#include "app/screens/tab_strip_layout.h"

#include <algorithm>
#include <numeric>

namespace corvane {

std::vector<MachineStateRef> footerMachines(const std::vector<MachineStateRef>& table) {
  std::vector<MachineStateRef> out;
  for (const MachineStateRef& s : table)
    if (s && !s->machine.shared && (s->local() || !s->needsLink)) out.push_back(s);
  return out;
}

std::string footerMachineLabel(const std::vector<MachineStateRef>& counted) {
  return "Machines " + std::to_string(counted.size());
}

std::string footerMachineDetail(const std::vector<MachineStateRef>& counted, const std::optional<std::string>& listHint) {
  const auto n = static_cast<long>(counted.size());
  const long online = std::count_if(counted.begin(), counted.end(), [](const MachineStateRef& s) {
    return s->status == ConnectionStatus::connected && !s->isOffline();
  });
  return std::to_string(n) + " linked " + (n == 1 ? "machine" : "machines") + " · " + std::to_string(online) +
         " online · " + std::to_string(n - online) + " offline.\n" + commandTooltip("Open Machines", listHint);
}

std::string footerModelLabel(std::optional<int> installed) {
  return "Models " + (installed ? std::to_string(*installed) : std::string("—"));
}

std::string footerModelDetail(const std::optional<std::string>& installedDetail) {
  return installedDetail && !installedDetail->empty() ? *installedDetail : "Reading installed local models.";
}

std::string shareLabel(const std::optional<WorkspacePaneContext>& context) {
  if (!context || !context->agent) return "Share";
  return "Share " + context->agent->displayName();
}

std::string shareTooltip(const std::optional<WorkspacePaneContext>& context, const MachineStateRef& machine,
                         const std::optional<std::string>& shareHint) {
  if (!context || !context->agent) return "Focus a corvane to share it";
  if (!machine || machine->machine.shared) return "Only the owner can share this corvane";
  return commandTooltip(shareLabel(context), shareHint);
}

StatusBarWidths statusBarWidths(const StatusBarWidthInputs& in) {
  StatusBarWidths w;
  const double c = in.cell;
  const double a = std::max(0.0, in.width - 2 * c);
  w.share = in.shareButton ? std::min(in.shareNatural, 0.3 * a) : 0.0;
  w.room = std::max(0.0, a - w.share - (in.daemonSlot ? 44.0 : 0.0) - 5 * c);
  double natural = 0;
  for (double label : in.counters) natural += label + 2 * c;
  const double scale = natural > 0 ? std::min(1.0, 0.8 * w.room / natural) : 1.0;
  for (std::size_t i = 0; i < in.counters.size(); ++i) w.counters[i] = (in.counters[i] + 2 * c) * scale;
  const double left = std::max(0.0, w.room - natural * scale);
  double strip = 0;
  for (double text : in.accounts) strip += 3 * c + in.textScale * 14 + text;
  w.strip = in.accounts.empty() ? 0.0 : std::max(0.0, std::min(strip, left));
  return w;
}

}  // namespace corvane
