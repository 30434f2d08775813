#include "app/state/corvane_monitor.h"

namespace corvane {

const std::vector<EssentialCorvane>& essentialCorvanes() {
  static const std::vector<EssentialCorvane> kEssentials = {
      {"ombrix/memories", "Memories", "memories", std::string("Build my About You.")},
      {kCorvaneMonitorId, "Corvane Monitor", "corvane-monitor", std::nullopt},
  };
  return kEssentials;
}

const EssentialCorvane* essentialFor(const std::string& id) {
  for (const EssentialCorvane& e : essentialCorvanes()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

void CorvaneMonitor::start() {
  if (started_ || lifetime().ended()) return;
  started_ = true;
  foregroundListener_ = listen(foreground_, [this] { environmentChanged(); });
  appListener_ = listen(app_, [this] { notifyListeners(); });
  environmentChanged();
}

void CorvaneMonitor::environmentChanged() {
  ++generation_;
  notifyListeners();
  if (foreground_.value()) refresh().ignore();
}

const std::vector<CorvaneSession>& CorvaneMonitor::sessions() {
  sessions_.clear();  // it points into the table
  table_ = source_.machines ? source_.machines() : std::vector<SessionMachine>{};
  std::set<SessionPair> panes = source_.panes ? source_.panes() : std::set<SessionPair>{};
  auto opened = [this](const std::string& m, const std::string& a) { return source_.opened && source_.opened(m, a); };
  sessions_ = corvaneSessions(table_, panes, opened, true);
  return sessions_;
}

std::vector<CorvaneSession> CorvaneMonitor::live() {
  std::vector<CorvaneSession> out;
  for (const CorvaneSession& s : sessions()) {
    if (s.live() && !s.machine->facts.shared) out.push_back(s);
  }
  return out;
}

std::string CorvaneMonitor::label() { return "Corvanes " + std::to_string(live().size()); }

std::string CorvaneMonitor::detail() {
  return std::to_string(live().size()) + " open across connected machines. " + source_.pointerVerb +
         " to open Corvane Monitor.";
}

}  // namespace corvane
