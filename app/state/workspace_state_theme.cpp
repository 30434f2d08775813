// The terminal colours this window draws with, sent to each machine.
#include <cstdio>

#include "app/logging/app_log.h"
#include "app/state/workspace_state.h"

namespace corvane {

namespace {

std::string hexColour(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffffu));
  return text;
}

// Reaches nothing of the workspace after its first wait.
Future<void> sendThemeSet(WorkspaceHost& host, std::string machineId, boost::json::object payload) {
  try {
    auto sending = host.daemonRequest(machineId, "theme_set", std::move(payload), std::chrono::seconds(5));
    co_await sending;
  } catch (const std::exception& e) {
    appLog().debug("ws", "theme_set not applied on " + machineId + ": " + e.what());
  }
}

}  // namespace

boost::json::object terminalThemeColours(const TerminalColours& colours) {
  return {{"background", hexColour(colours.background)}, {"foreground", hexColour(colours.foreground)}};
}

void WorkspaceState::announceTerminalTheme(const std::string& machineId) {
  if (!host_ || !terminalThemeColours_) return;
  std::optional<TerminalColours> colours = terminalThemeColours_();
  if (!colours) return;
  sendThemeSet(host(), machineId, terminalThemeColours(*colours)).ignore();
}

void WorkspaceState::announceTerminalThemeEverywhere() {
  if (!host_) return;
  for (const std::string& machineId : host().connectedMachineIds()) announceTerminalTheme(machineId);
}

}  // namespace corvane
