// The accounts of the agent tools on a machine (their profile folders, read
// through the machine's daemon), the Swarm accounts this computer offers,
// and which machine serves the team account.
#include "app/core/home_dir.h"
#include "app/core/state_error.h"
#include "app/logging/app_log.h"
#include "app/state/agents_state.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace {

constexpr auto kAccountRequestTimeout = std::chrono::seconds(10);
constexpr auto kSwarmRequestTimeout = std::chrono::seconds(30);
constexpr auto kJoinRequestWait = std::chrono::seconds(900);

json::object unreachableAnswer() { return json::object{{"error", "UNREACHABLE"}}; }

json::array pathsOf(const std::vector<std::string>& paths) {
  json::array out;
  for (const auto& p : paths) out.emplace_back(p);
  return out;
}

}  // namespace

std::string offerAnswerFor(const std::optional<std::string>& code) {
  if (!code) return "";
  if (*code == "NOT_FOUND") return "That account’s folder is gone.";
  if (*code == "UNSUPPORTED" || *code == "UNKNOWN_TYPE") return "Update Corvane on this computer to offer accounts.";
  if (*code == "TOO_MANY") return "Too many accounts are offered. Withdraw one first.";
  return "Couldn’t reach this computer. Try again.";
}

Future<json::object> AppNotifier::accountRequest(std::string machineId, std::string type, json::object payload,
                                                 bool unreachableOnFailure) {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) throw StateError("no machines");
  try {
    std::shared_ptr<MachineConn> conn = machines->conn(machineId);
    auto asking = conn->request(type, std::move(payload), kAccountRequestTimeout);
    co_return co_await lifetime().guard(std::move(asking));
  } catch (const std::exception&) {
    if (!unreachableOnFailure) throw;
  }
  co_return unreachableAnswer();
}

Future<json::object> AppNotifier::listClaudeProfiles(std::string machineId, std::vector<std::string> observedPaths) {
  return accountRequest(std::move(machineId), "claude_profiles_list",
                        json::object{{"observedPaths", pathsOf(observedPaths)}}, true);
}

Future<json::object> AppNotifier::listCodexProfiles(std::string machineId, std::vector<std::string> observedPaths) {
  return accountRequest(std::move(machineId), "codex_profiles_list",
                        json::object{{"observedPaths", pathsOf(observedPaths)}}, true);
}

Future<json::object> AppNotifier::linkCodexProfile(std::string machineId, std::string path) {
  return accountRequest(std::move(machineId), "codex_profile_link", json::object{{"path", path}}, true);
}

std::string AppNotifier::codexDefaultHome() const {
  if (auto home = Environment::process().get("CODEX_HOME"); home && !home->empty()) return *home;
  return homeDir() + "/.codex";
}

bool AppNotifier::isThisComputer(const std::string& machineId) const {
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) return false;
  MachineStateRef state = machines->stateOf(machineId);
  return state && state->local();
}

Future<std::vector<SwarmAccount>> AppNotifier::swarmAccounts(std::string machineId) {
  if (!isThisComputer(machineId)) throw StateError("not this computer");
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  std::vector<SwarmAccount> accounts;
  for (const char* engine : {"claude", "codex"}) {
    const bool claude = std::string(engine) == "claude";
    std::vector<std::string> observed;
    if (MachineStateRef state = machines->stateOf(machineId)) {
      for (const Agent& agent : state->agents()) {
        const std::optional<std::string>& home = claude ? agent.claudeHome : agent.codexHome;
        if (home && std::find(observed.begin(), observed.end(), *home) == observed.end()) observed.push_back(*home);
      }
    }
    auto listing = claude ? listClaudeProfiles(machineId, observed) : listCodexProfiles(machineId, observed);
    const json::object reply = co_await listing;
    const json::value* profiles = reply.if_contains("profiles");
    if (!profiles || !profiles->is_array()) throw StateError("no list");
    for (const json::value& entry : profiles->as_array()) {
      if (!entry.is_object()) continue;
      const json::object& o = entry.as_object();
      const json::value* path = o.if_contains("path");
      const json::value* offered = o.if_contains("offered");
      const json::value* isDefault = o.if_contains("default");
      const json::value* label = o.if_contains("label");
      if (!path || !path->is_string() || !offered || !offered->is_bool()) continue;
      if (isDefault && isDefault->is_bool() && isDefault->as_bool()) continue;
      const std::string pathText(path->as_string());
      accounts.push_back(SwarmAccount{engine, pathText,
                                      label && label->is_string() ? std::string(label->as_string()) : pathText,
                                      offered->as_bool()});
    }
  }
  co_return accounts;
}

Future<std::string> AppNotifier::setAccountOffered(std::string machineId, std::string engine, std::string path,
                                                   bool offered) {
  if (!isThisComputer(machineId)) co_return "Accounts can be offered on their own computer only.";
  std::optional<std::string> code;
  try {
    auto offering = accountRequest(machineId, "swarm_account_offer",
                                   json::object{{"engine", engine}, {"path", path}, {"offered", offered}}, false);
    const json::object reply = co_await offering;
    if (const json::value* error = reply.if_contains("error"); error && error->is_string())
      code = std::string(error->as_string());
  } catch (const WsRequestFailure& refusal) {
    code = refusal.error();
  } catch (const std::exception&) {
    code = "UNREACHABLE";
  }
  co_return offerAnswerFor(code);
}

std::optional<std::string> AppNotifier::teamAccountHere() const {
  if (!teamAccountOn()) return std::nullopt;
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  if (!machines) return std::nullopt;
  for (const MachineStateRef& state : machines->table()) {
    if (state && state->local() && !state->machine.shared) return state->machine.machineId;
  }
  return std::nullopt;
}

Future<std::string> AppNotifier::addClaudeAccount(std::string machineId, std::string agentId) {
  if (!isThisComputer(machineId)) co_return "A Claude account can be added on this computer only.";
  auto* machines = dynamic_cast<MachinesState*>(machines_.get());
  MachineStateRef state = machines->stateOf(machineId);
  std::string cwd;
  if (const Agent* agent = state->agent(agentId); agent && agent->project) cwd = agent->project->cwd;
  if (cwd.empty()) {
    if (auto project = state->projectOf(agentId)) cwd = project->cwd;
  }
  if (cwd.empty()) co_return "This corvane has no project folder to open Claude in.";
  if (!addingClaudeAccount_.insert(machineId).second) co_return "A Claude account is already being added.";
  std::optional<std::string> result;
  try {
    auto listing = listClaudeProfiles(machineId);
    const json::object reply = co_await guard(std::move(listing));
    const json::object* first = nullptr;
    std::set<std::string> taken;
    if (const json::value* profiles = reply.if_contains("profiles"); profiles && profiles->is_array()) {
      for (const json::value& entry : profiles->as_array()) {
        if (!entry.is_object()) continue;
        if (!first) first = &entry.as_object();
        if (const json::value* path = entry.as_object().if_contains("path"); path && path->is_string()) {
          taken.insert(std::string(path->as_string()));
        }
      }
    }
    const json::value* base = first ? first->if_contains("path") : nullptr;
    if (!base || !base->is_string()) {
      addingClaudeAccount_.erase(machineId);
      co_return "Could not reach this machine.";
    }
    if (MachineStateRef now = machines->stateOf(machineId)) {
      for (const Agent& agent : now->agents()) {
        if (agent.claudeHome) taken.insert(*agent.claudeHome);
      }
    }
    std::string candidate;
    for (int n = 1;; ++n) {
      candidate = std::string(base->as_string()) + "/.corvane/claude-profiles/" + std::to_string(n);
      if (!taken.count(candidate)) break;
    }
    auto* agents = dynamic_cast<AgentsState*>(agents_.get());
    if (!agents) throw StateError("no agents");
    auto creating = agents->createAgent({.machineId = machineId, .engine = "claude", .cwd = cwd,
                                         .claudeHome = candidate});
    result = co_await guard(std::move(creating));
  } catch (...) {
    addingClaudeAccount_.erase(machineId);
    throw;
  }
  addingClaudeAccount_.erase(machineId);
  if (!result && screenHooks_.paneActionHint) screenHooks_.paneActionHint("Run /login, then pick it again");
  co_return result.value_or("");
}

Future<std::optional<TeamJoinStatus>> AppNotifier::teamJoinStatus() {
  std::optional<std::string> machineId = teamAccountHere();
  if (!machineId) co_return std::nullopt;
  try {
    auto* machines = dynamic_cast<MachinesState*>(machines_.get());
    std::shared_ptr<MachineConn> conn = machines->conn(*machineId);
    auto asking = conn->request("super_tabs", json::object{{"action", "teamJoinStatus"}}, kSwarmRequestTimeout);
    const json::object reply = co_await guard(std::move(asking));
    const json::value* running = reply.if_contains("hostRunning");
    if (!running || !running->is_bool()) co_return std::nullopt;
    const json::value* failure = reply.if_contains("failure");
    co_return TeamJoinStatus{failure && failure->is_string() ? std::string(failure->as_string()) : "",
                             running->as_bool()};
  } catch (const std::exception& e) {
    appLog().debug("super-tabs", std::string("team join status not read: ") + e.what());
  }
  co_return std::nullopt;
}

std::shared_ptr<SwarmJoinAccountRequest> AppNotifier::joinAccountRequest() const {
  for (const auto& request : joinAccountRequests_) {
    if (!request->answered()) return request;
  }
  return nullptr;
}

Future<std::optional<bool>> AppNotifier::askJoinAccount(std::string tabId, std::string name, std::string accountId) {
  auto request = std::make_shared<SwarmJoinAccountRequest>();
  request->tabId = std::move(tabId);
  request->name = std::move(name);
  request->accountId = std::move(accountId);
  joinAccountRequests_.push_back(request);
  notify();
  Timer expiry = startTimer(kJoinRequestWait, [request] { request->complete(std::nullopt); });
  auto answering = request->answer.future();
  std::optional<bool> answer = co_await guard(std::move(answering));
  expiry.cancel();
  std::erase(joinAccountRequests_, request);
  notify();
  co_return answer;
}

}  // namespace corvane
