// The desk devices of the account's own computers: one host per machine
// that is not shared with the user, read from that machine's daemon with
// "corvane_devices_list" (one read at a time per machine) or taken from
// the daemon's pushes.
#include "app/logging/app_log.h"
#include "app/state/agent_json_fields.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {
constexpr Duration kDeviceHostReadyWait = 8s;
constexpr Duration kDeviceListTimeout = 5s;
}  // namespace

void MachinesState::attach(AppNotifier& app) {
  app_ = &app;
  hostsFollowApp_ = lifetime_.listen(app, [this] { syncDeviceHosts(); });
  initDeviceLog();
}

void MachinesState::syncDeviceHosts() {
  std::vector<DeviceHost> fresh;
  for (const MachineStateRef& s : machines_) {
    if (s->machine.shared) continue;
    DeviceHost h;
    h.machineId = s->machine.machineId;
    h.name = s->machine.displayName();
    h.local = s->local();
    h.reachable = s->status == ConnectionStatus::connected && !s->isOffline() && !s->needsLink;
    if (s->needsLink) h.note = kLinkToManageDevices;
    fresh.push_back(std::move(h));
  }
  if (hostFacts_ == fresh) return;
  deviceHosts_.reconcile(fresh);
  hostFacts_ = std::move(fresh);
}

Future<void> MachinesState::readDeviceHost(MachineStateRef state) {
  const std::string id = state->machine.machineId;
  if (auto it = deviceHostReads_.find(id); it != deviceHostReads_.end()) return it->second;
  Future<void> run = runDeviceHostRead(state);
  if (!run.isComplete()) {
    deviceHostReads_.emplace(id, run);
    run.onComplete(lifetime_.guard([this, id, running = run.state()] {
      auto it = deviceHostReads_.find(id);
      if (it != deviceHostReads_.end() && it->second.state() == running) deviceHostReads_.erase(it);
    }));
  }
  return run;
}

Future<void> MachinesState::runDeviceHostRead(MachineStateRef state) {
  const std::string id = state->machine.machineId;
  const int64_t gen = epoch();
  const std::optional<std::string> user = app().currentUser() ? app().currentUser()->id : std::nullopt;
  auto current = [this, gen, user, id, state] {
    const std::optional<std::string> now = app().currentUser() ? app().currentUser()->id : std::nullopt;
    return !deps_.viewer && gen == epoch() && now == user && stateOf(id) == state;
  };
  const std::string name = state->machine.displayName();
  std::optional<std::string> failure;
  try {
    std::shared_ptr<MachineConn> c = conn(id);
    auto readying = c->waitUntilReady(kDeviceHostReadyWait);
    co_await lifetime_.guard(std::move(readying));
    if (!current()) co_return;
    auto asking = c->request("corvane_devices_list", {}, kDeviceListTimeout);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    if (!current() || state->isOffline()) co_return;
    syncDeviceHosts();
    const json::value* status = reply.if_contains("status");
    if (!status || !status->is_object()) throw std::runtime_error("Invalid device status");
    deviceHosts_.receive(id, status->get_object(), jsonInteger(reply, "revision"));
    co_return;
  } catch (const WsRequestFailure& refused) {
    failure = refused.error() == "UNSUPPORTED" ? "Update Corvane on " + name + " to manage its devices."
                                               : "Couldn’t reach " + name + ". Reconnect or refresh to try again.";
  } catch (...) {
    failure = "Couldn’t reach " + name + ". Reconnect or refresh to try again.";
  }
  if (current()) deviceHosts_.failed(id, *failure);
}

Future<void> MachinesState::refreshDevices() {
  if (deps_.viewer) co_return;
  syncDeviceHosts();
  if (!pool_) co_return;
  std::vector<Future<void>> reads;
  for (const MachineStateRef& s : table()) {
    if (s->machine.shared || s->isOffline() || s->needsLink) continue;
    reads.push_back(readDeviceHost(s));
  }
  for (Future<void>& read : reads) {
    co_await lifetime_.guard(std::move(read));
  }
}

}  // namespace corvane
