#include "app/state/engine_probes.h"

#include <boost/json/array.hpp>

#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

EngineProbes::Slot* EngineProbes::slotOf(const std::string& machineId) {
  std::shared_ptr<AgentMachineState> state = machines_.agentState(machineId);
  if (!state) return nullptr;
  Slot& slot = slots_[machineId];
  if (slot.state.lock() != state) slot = Slot{state, {}};  // a relisted machine starts afresh
  return &slot;
}

const MachineEngines* EngineProbes::engines(const std::string& machineId) const {
  auto it = slots_.find(machineId);
  if (it == slots_.end()) return nullptr;
  std::shared_ptr<AgentMachineState> state = machines_.agentState(machineId);
  return state && it->second.state.lock() == state ? &it->second.engines : nullptr;
}

std::optional<EngineAvailability> EngineProbes::availability(const std::string& machineId,
                                                             const std::string& engine) const {
  const MachineEngines* known = engines(machineId);
  if (!known) return std::nullopt;
  for (const EngineAvailability& a : known->engines) {
    if (a.engine == engine) return a;
  }
  return std::nullopt;
}

Future<void> EngineProbes::probeEngines(const std::string& machineId, bool force) {
  Slot* slot = slotOf(machineId);
  if (!slot) return readyVoid();
  if (slot->engines.probe) return *slot->engines.probe;
  if (slot->engines.probed && !force) return readyVoid();
  Future<void> probe = runProbe(machineId, slot->state.lock());
  if (probe.isComplete()) return probe;
  slot->engines.probe = probe;
  tell();
  return probe;
}

Future<void> EngineProbes::runProbe(std::string machineId, std::shared_ptr<AgentMachineState> state) {
  std::optional<std::vector<EngineAvailability>> found;
  std::string failure = kUnreported;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    json::array ids;
    for (const std::string& id : engineIds_) ids.emplace_back(id);
    auto asking = guard(conn->request("engines_probe", json::object{{"engines", std::move(ids)}}, std::chrono::seconds(30)));
    json::object reply = co_await asking;
    const json::value* list = reply.if_contains("engines");
    if (list && list->is_array()) {
      std::vector<EngineAvailability> read;
      for (const json::value& item : list->get_array()) {
        if (auto a = EngineAvailability::fromJson(item)) read.push_back(std::move(*a));
      }
      found = std::move(read);
    }
  } catch (const WsRequestFailure& refusal) {
    failure = refusal.detail().value_or("").empty() ? refusal.error() : *refusal.detail();
  } catch (...) {
  }
  auto it = slots_.find(machineId);
  if (it == slots_.end() || it->second.state.lock() != state) co_return;  // the machine was relisted meanwhile
  MachineEngines& engines = it->second.engines;
  if (found) {
    engines.engines = std::move(*found);
    engines.probed = true;
    engines.error.reset();
  } else {
    engines.error = failure;
  }
  engines.probe.reset();
  tell();
}

}  // namespace corvane
