// The wyls of each machine: reading the installed list (one read at a time
// per machine), installs and updates with their runs, removals, and the
// daemon's install progress. Every failure becomes a sentence; none is
// thrown to the caller.
#include "app/core/json_rules.h"
#include "app/logging/app_log.h"
#include "app/state/agent_json_fields.h"
#include "app/state/agents_services.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"

namespace corvane {

namespace {

constexpr Duration kWylListTimeout = 30s;
constexpr Duration kWylInstallTimeout = 5400s;
constexpr Duration kWylRemoveTimeout = 30s;
constexpr size_t kMostWylEntries = 10000;

bool olderCli(const WsRequestFailure& refused) {
  return refused.error() == "UNSUPPORTED" || refused.error() == "UNSUPPORTED_ON_REMOTE";
}

std::optional<std::string> refusalDetail(const WsRequestFailure& refused) {
  if (refused.detail() && !refused.detail()->empty()) return refused.detail();
  return std::nullopt;
}

}  // namespace

Future<void> MachinesState::probeWyl(const std::string& machineId, bool force, bool userAction) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return readyVoid();
  // A read yet to start sees every change made before it.
  if (s->wyl.queuedProbe) return *s->wyl.queuedProbe;
  if (s->wyl.probe) {
    if (!force) return *s->wyl.probe;
    // The read in flight may have begun before what the caller changed.
    Future<void> after = readWylListAfter(s, *s->wyl.probe, userAction);
    if (!after.isComplete()) s->wyl.queuedProbe = after;
    return after;
  }
  if (s->wyl.loaded && !force) return readyVoid();
  Future<void> reading = readWylList(s, userAction);
  if (!reading.isComplete()) s->wyl.probe = reading;
  notify();
  return reading;
}

Future<void> MachinesState::readWylListAfter(MachineStateRef state, Future<void> running, bool userAction) {
  co_await lifetime_.guard(std::move(running));
  state->wyl.queuedProbe.reset();
  if (stateOf(state->machine.machineId) != state) co_return;
  if (state->wyl.probe) {
    auto joined = *state->wyl.probe;
    co_await lifetime_.guard(std::move(joined));
    co_return;
  }
  Future<void> reading = readWylList(state, userAction);
  if (!reading.isComplete()) state->wyl.probe = reading;
  notify();
  co_await lifetime_.guard(std::move(reading));
}

Future<void> MachinesState::readWylList(MachineStateRef state, bool userAction) {
  try {
    std::shared_ptr<MachineConn> c = conn(state->machine.machineId);
    json::object payload;
    if (userAction) payload["userAction"] = true;
    auto asking = c->request("wyl_list", std::move(payload), kWylListTimeout);
    json::object reply = co_await lifetime_.guard(std::move(asking));
    const json::value* listed = reply.if_contains("wyl");
    if (!listed || !listed->is_array()) {
      state->wyl.error = "wyl_list: no list";
    } else {
      state->wyl.replace(json_rules::listOf(*listed, kMostWylEntries, WylEntry::fromJson));
    }
  } catch (const WsRequestFailure& refused) {
    state->wyl.error = refusalDetail(refused).value_or(refused.error());
  } catch (...) {
    state->wyl.error = "This machine could not report its corvanes";
  }
  state->wyl.probe.reset();
  notify();
}

Future<std::optional<std::string>> MachinesState::installWyl(std::string machineId, std::string entryId,
                                                             bool trustUnverified) {
  return changeWyl(std::move(machineId), std::move(entryId), trustUnverified, false);
}

Future<std::optional<std::string>> MachinesState::updateWyl(std::string machineId, std::string entryId,
                                                            bool trustUnverified) {
  return changeWyl(std::move(machineId), std::move(entryId), trustUnverified, true);
}

Future<std::optional<std::string>> MachinesState::changeWyl(std::string machineId, std::string entryId,
                                                            bool trustUnverified, bool update) {
  MachineStateRef s = stateOf(machineId);
  if (!s) co_return "Machine not found";
  const std::string verb = update ? "update" : "install";
  const std::string doing = update ? "updating" : "installing";
  const std::string Verb = update ? "Update" : "Install";
  const std::string name = s->machine.displayName();
  if (const WylEntry* entry = s->wyl.find(entryId); entry && entry->unverified && !trustUnverified) {
    co_return entry->name + " is not reviewed by Corvane. Open it in the Store to check its source before you " + verb +
        " it.";
  }
  s->wyl.installRuns.erase(entryId);
  s->wyl.applyInstall(WylInstallProgress{entryId, "clone"}, clock().now());
  notify();
  std::optional<std::string> failure;
  std::optional<std::string> code;
  try {
    std::shared_ptr<MachineConn> c = conn(machineId);
    auto sending = c->request(update ? "wyl_update" : "wyl_install", json::object{{"id", entryId}}, kWylInstallTimeout);
    json::object reply = co_await lifetime_.guard(std::move(sending));
    if (!jsonTrue(reply, "ok")) {
      failure = jsonNonEmpty(reply, "detail").value_or(Verb + " failed on " + name);
      code = jsonText(reply, "error");
    }
  } catch (const WsRequestFailure& refused) {
    failure = olderCli(refused) ? "Update the corvane CLI on " + name + " to " + verb + " corvanes"
                                : refusalDetail(refused).value_or(Verb + " failed on " + name + " (" +
                                                                  refused.error() + ")");
    code = refused.error();
  } catch (const WsRequestTimeout&) {
    failure = name + " is still " + doing + ". Try again in a few minutes.";
    code = "TIMEOUT";
  } catch (const std::exception& e) {
    appLog().warn("app", "wyl_" + verb + " " + entryId + " on " + name + ": " + e.what());
    // The next connection reads the list again to learn how it ended there.
    wylReprobe_.insert(machineId);
    failure = "Lost the connection to " + name + " while " + doing +
              " — it may still be finishing there. Try again in a moment.";
    code = "CONNECTION";
  }
  if (failure) {
    s->wyl.failInstall(entryId, *failure, code, clock().now());
    notify();
    co_return failure;
  }
  s->wyl.applyInstall(WylInstallProgress{entryId, "done"}, clock().now());
  notify();
  auto reading = probeWyl(machineId, true);
  co_await lifetime_.guard(std::move(reading));
  co_return std::nullopt;
}

Future<std::optional<std::string>> MachinesState::removeWyl(std::string machineId, std::string entryId) {
  MachineStateRef s = stateOf(machineId);
  if (!s) co_return "Machine not found";
  const std::string name = s->machine.displayName();
  try {
    std::shared_ptr<MachineConn> c = conn(machineId);
    auto sending = c->request("wyl_remove", json::object{{"id", entryId}}, kWylRemoveTimeout);
    json::object reply = co_await lifetime_.guard(std::move(sending));
    if (!jsonTrue(reply, "ok")) co_return jsonNonEmpty(reply, "detail").value_or("Remove failed on " + name);
  } catch (const WsRequestFailure& refused) {
    if (olderCli(refused)) co_return "Update the corvane CLI on " + name + " to remove corvanes";
    co_return refusalDetail(refused).value_or("Remove failed on " + name + " (" + refused.error() + ")");
  } catch (const WsRequestTimeout&) {
    co_return name + " did not answer. Try again.";
  } catch (...) {
    co_return "Remove failed on " + name;
  }
  auto reading = probeWyl(machineId, true);
  co_await lifetime_.guard(std::move(reading));
  co_return std::nullopt;
}

Future<void> MachinesState::manageMachines(std::function<bool()> viewShown, std::optional<std::string> open) {
  std::optional<std::string> machineId;
  if (agents_ && agents_->services()) {
    machineId = agents_->services()->localModelMachine();
  } else {
    machineId = localMachineId();
  }
  if (!machineId) {
    app().showFamilyBanner(kConnectBeforeMonitor, false);
    notify();
    co_return;
  }
  auto probing = probeWyl(*machineId);
  co_await lifetime_.guard(std::move(probing));
  MachineStateRef s = stateOf(*machineId);
  const WylEntry* entry = s ? s->wyl.find(kMachineMonitorEntry) : nullptr;
  if (!entry || !entry->installed) {
    if (deps_.hooks.openStore) deps_.hooks.openStore(kMachineMonitorEntry);
    co_return;
  }
  if (viewShown && !viewShown()) co_return;
  if (open) {
    if (deps_.hooks.openProduct) deps_.hooks.openProduct(*machineId, kMachineMonitorEntry, *open);
  } else if (deps_.hooks.openStoreAgent) {
    auto opening = deps_.hooks.openStoreAgent(kMachineMonitorEntry, *machineId);
    co_await lifetime_.guard(std::move(opening));
  }
}

void MachinesState::applyWylInstallStatus(const std::string& machineId, const json::object& payload) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return;
  if (std::optional<WylInstallProgress> progress = WylInstallProgress::fromJson(payload)) {
    s->wyl.applyInstall(*progress, clock().now());
  }
}

}  // namespace corvane
