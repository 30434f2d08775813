// Terminal attachment of panes: when a pane gets its agent's terminal
// session and with which intent, the retry back-off of failed terminals,
// and the routing of a machine's terminal events and binary frames to
// every session of that machine (those of no pane too).
#include <algorithm>

#include "app/core/agent.h"
#include "app/logging/app_log.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace {

bool failedOrClosed(TerminalSessionStatus s) {
  return s == TerminalSessionStatus::error || s == TerminalSessionStatus::closed;
}

// 1: failed or closed after its close ran; 2: failed or closed otherwise;
// 3: controlling; 0: anything else.
int retryPhaseOf(const TerminalSession& s) {
  if (failedOrClosed(s.status())) return s.closedByUser() ? 1 : 2;
  return s.status() == TerminalSessionStatus::controlling ? 3 : 0;
}

}  // namespace

bool WorkspaceState::canAttachPane(const TerminalPane& pane) const {
  if (!holdsPane(pane) || !pane.agentId) return false;
  std::optional<PaneMachineFacts> m = host().paneMachine(pane.machineId);
  if (!m || m->offline || !m->terminalAvailable || !m->linkAllows) return false;
  if (m->thisComputer && !m->localEndpointKnown) return false;
  const Agent* agent = host().agent(pane.machineId, *pane.agentId);
  return agent && agent->terminalAvailable;
}

void WorkspaceState::attachPendingPanes(const std::string& machineId, AttachIntent intent, bool retryExisting) {
  const Swarm& active = activeSwarm();
  std::optional<PaneMachineFacts> machine = host().paneMachine(machineId);
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->machineId != machineId) continue;
    const bool onActiveTab = active.holds(*pane);
    if (!onActiveTab && !pane->session) continue;
    if (!retryExisting && pane->session) continue;
    if (!pane->showsAgent()) continue;
    if (pane->session && (pane->session->serverReadOnly() || !failedOrClosed(pane->session->status()))) continue;
    std::optional<AttachIntent> paneIntent =
        paneAttachIntent(onActiveTab, intent, pane->claimOnAttach, machine && machine->noTakeover);
    if (!paneIntent || !canAttachPane(*pane)) continue;
    if (*paneIntent == AttachIntent::person) pane->claimOnAttach = false;
    reattachPane(pane, *paneIntent).ignore();
  }
  schedulePaneRetries();
}

Future<void> WorkspaceState::reattachPane(TerminalPanePtr pane, AttachIntent intent) {
  if (!canAttachPane(*pane)) return readyVoid();
  if (!pane->session) return attachSession(std::move(pane), intent);
  return pane->session->reopen(intent == AttachIntent::person);
}

Future<void> WorkspaceState::attachSession(TerminalPanePtr pane, AttachIntent intent) {
  if (!holdsPane(*pane) || pane->session || !pane->showsAgent()) co_return;
  std::optional<PaneMachineFacts> machine = host().paneMachine(pane->machineId);
  if (!machine) co_return;
  if (machine->sharedWithUser) {
    // The owner's session is shown by the shared-session pane, not a terminal.
    pane->sharedCorvane.reset();
    for (const SharedCorvane& share : machine->shares) {
      if (share.agentId == *pane->agentId) {
        pane->sharedCorvane = share;
        break;
      }
    }
    pane->sharedOwnerName = machine->ownerName;
    notify();
    co_return;
  }
  if (machine->offline || !machine->terminalAvailable) co_return;
  const Agent* agent = host().agent(pane->machineId, *pane->agentId);
  if (!agent || !agent->terminalAvailable) co_return;

  const std::string machineId = pane->machineId;
  TerminalSessionOptions options{.agentId = agent->id,
                                 .name = agent->name,
                                 .engine = agent->engine.value_or(""),
                                 .machineId = machineId,
                                 .client = host().terminalClient(),
                                 .inputContext = pane->inputContext,
                                 .takeover = intent == AttachIntent::person,
                                 .watchOnly = pane->watchOnly};
  TerminalSessionCallbacks callbacks{
      .requestRedial = [this, machineId] { return host().redialMachine(machineId); },
      .sendControl =
          [this, machineId](std::string type, boost::json::object payload) {
            return host().sendTerminalControl(machineId, std::move(type), std::move(payload));
          },
      .sendBinary = [this, machineId](TerminalBinaryFrame frame) {
        return sendTerminalBinary(machineId, std::move(frame));
      }};
  auto session = std::make_shared<TerminalSession>(std::move(options), std::move(callbacks));
  pane->session = session;
  TerminalSession* raw = session.get();
  seenStatus_[raw] = session->status();
  sessionListeners_[raw] = lifetime_.listen(*session, [this, raw] { onSessionChanged(*raw); });
  notify();
  // Not awaited: a session dropped while it opens abandons its open, which
  // must not take the placement that attached it down with it.
  session->open(true).ignore();
}

Future<void> WorkspaceState::detachSession(TerminalPanePtr pane, bool closing) {
  std::shared_ptr<TerminalSession> session = std::move(pane->session);
  pane->session.reset();
  if (!session) co_return;
  sessionListeners_.erase(session.get());
  seenStatus_.erase(session.get());
  retryPhases_.erase(session.get());
  if (closing) {
    try {
      auto closed = session->close();
      co_await closed;
    } catch (...) {
      session->dispose();
      throw;
    }
  }
  session->dispose();
}

Future<int> WorkspaceState::detachAgentSessions(std::string machineId, std::string agentId) {
  std::vector<Future<void>> detaching;
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->machineId == machineId && pane->agentId == agentId && pane->session) {
      detaching.push_back(detachSession(pane, true));
    }
  }
  const auto count = static_cast<int>(detaching.size());
  for (Future<void>& work : detaching) {
    try {
      co_await work;
    } catch (const std::exception& e) {
      appLog().debug("terminal", std::string("terminal close failed: ") + e.what());
    }
  }
  co_return count;
}

bool WorkspaceState::paneNeedsAttach(const TerminalPane& pane) const {
  if (!pane.showsAgent()) return false;
  if (!pane.session) return true;
  return failedOrClosed(pane.session->status()) && !pane.session->serverReadOnly();
}

bool WorkspaceState::panesNeedAttach(const std::string& machineId) const {
  std::vector<TerminalPanePtr> panes = panesFor(machineId);
  return std::any_of(panes.begin(), panes.end(), [&](const TerminalPanePtr& p) { return paneNeedsAttach(*p); });
}

bool WorkspaceState::paneRetryWanted(const TerminalPane& pane) const {
  if (!pane.showsAgent() || !pane.session) return false;
  if (!failedOrClosed(pane.session->status()) || pane.session->closedByUser()) return false;
  std::optional<PaneMachineFacts> m = host().paneMachine(pane.machineId);
  if (!m || m->online != std::optional<bool>(true) || !m->noTakeover) return false;
  return canAttachPane(pane);
}

std::vector<std::string> WorkspaceState::paneMachineIds() const {
  std::vector<std::string> ids;
  for (const TerminalPanePtr& pane : allPanes()) {
    if (std::find(ids.begin(), ids.end(), pane->machineId) == ids.end()) ids.push_back(pane->machineId);
  }
  return ids;
}

Future<void> WorkspaceState::attachPlaced(TerminalPanePtr pane, bool activeTab, AttachIntent intent) {
  std::optional<PaneMachineFacts> m = host().paneMachine(pane->machineId);
  if (!m || !m->terminalAvailable || (!activeTab && !pane->session)) co_return;
  if (pane->session) pane->session->setInputContext(pane->inputContext, pane->watchOnly);
  auto attaching = attachSession(pane, intent);
  co_await attaching;
}

TerminalPanePtr WorkspaceState::livePane(int paneId) const {
  for (const TerminalPanePtr& pane : allPanes()) {
    if (pane->id == paneId) return pane;
  }
  return nullptr;
}

void WorkspaceState::schedulePaneRetries() {
  retryPhases_.clear();
  std::vector<int> ids;
  for (const TerminalPanePtr& pane : allPanes()) {
    ids.push_back(pane->id);
    if (pane->session) retryPhases_[pane->session.get()] = retryPhaseOf(*pane->session);
  }
  if (!paneRetries_.wanted) {
    paneRetries_.wanted = [this](int id) {
      TerminalPanePtr pane = livePane(id);
      return pane && paneRetryWanted(*pane);
    };
    paneRetries_.retry = [this](int id, int attempt) { retryPane(id, attempt); };
  }
  paneRetries_.schedule(ids, [this](int id) {
    TerminalPanePtr pane = livePane(id);
    return pane && pane->session && pane->session->status() == TerminalSessionStatus::controlling;
  });
}

void WorkspaceState::retryPane(int paneId, int attempt) {
  TerminalPanePtr pane = livePane(paneId);
  if (!pane || !pane->session) return;
  appLog().info("terminal", "reattach machine=" + pane->machineId + " agent=" + pane->agentId.value_or("") +
                                " attempt=" + std::to_string(attempt));
  pane->session->clearTakeover();
  // Only the first retry may redial the connection.
  pane->session->reopen(false, attempt == 1).ignore();
}

void WorkspaceState::cancelPaneRetries() { paneRetries_.cancelAll(); }

bool WorkspaceState::retryPhasesChanged() const {
  for (const TerminalPanePtr& pane : allPanes()) {
    if (!pane->session) continue;
    auto it = retryPhases_.find(pane->session.get());
    if (it == retryPhases_.end() || it->second != retryPhaseOf(*pane->session)) return true;
  }
  return false;
}

void WorkspaceState::onSessionChanged(TerminalSession& session) {
  // Output notifies the session's own listeners (the pane view); the state's
  // observers hear only of status changes.
  auto seen = seenStatus_.find(&session);
  auto phase = retryPhases_.find(&session);
  if (seen != seenStatus_.end() && seen->second == session.status() && phase != retryPhases_.end() &&
      phase->second == retryPhaseOf(session)) {
    return;  // output only: nothing the workspace keeps changed
  }
  if (seen != seenStatus_.end() && seen->second != session.status()) {
    seen->second = session.status();
    notify();
  }
  if (retryPhasesChanged()) schedulePaneRetries();
}

std::vector<TerminalSession*> WorkspaceState::terminalSessionsFor(const std::string& machineId) const {
  std::vector<TerminalSession*> out;
  for (const TerminalPanePtr& pane : panesFor(machineId)) {
    if (pane->session && !pane->session->disposed()) out.push_back(pane->session.get());
  }
  for (const std::shared_ptr<TerminalSession>& s : backgroundSessions_) {
    if (!s->disposed() && s->options().machineId == machineId) out.push_back(s.get());
  }
  return out;
}

Future<void> WorkspaceState::handleTerminalBinary(std::string machineId, std::string bytes) {
  std::vector<TerminalSession*> sessions = terminalSessionsFor(machineId);
  if (sessions.empty()) return readyVoid();
  std::optional<TerminalBinaryFrame> frame =
      decodeTerminalLocal(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!frame) {
    for (const std::shared_ptr<TerminalSession>& s : heldSessionsFor(machineId)) {
      if (!s->disposed()) s->transportLost("Binary terminal frame could not be decoded");
    }
    return readyVoid();
  }
  // A frame applies without waiting, so frames keep their arrival order.
  for (const std::shared_ptr<TerminalSession>& s : heldSessionsFor(machineId)) {
    if (!s->disposed() && s->streamId() == frame->streamId) s->handleBinary(*frame).ignore();
  }
  return readyVoid();
}

Future<void> WorkspaceState::handleTerminalEvent(std::string machineId, boost::json::object frame) {
  const boost::json::value* type = frame.if_contains("type");
  if (!type || !type->is_string()) return readyVoid();
  const std::string typeText(type->get_string());
  const boost::json::value* payload = frame.if_contains("payload");
  const boost::json::object body = payload && payload->is_object() ? payload->get_object() : boost::json::object();
  // Not awaited: the connection's reading must never wait on (or end with) a session.
  for (const std::shared_ptr<TerminalSession>& s : heldSessionsFor(machineId)) {
    if (!s->disposed()) s->handleFrame(typeText, body).ignore();
  }
  return readyVoid();
}

std::vector<std::shared_ptr<TerminalSession>> WorkspaceState::heldSessionsFor(const std::string& machineId) const {
  // Held while handled: a session may leave its pane meanwhile.
  std::vector<std::shared_ptr<TerminalSession>> held;
  for (const TerminalPanePtr& pane : panesFor(machineId)) {
    if (pane->session) held.push_back(pane->session);
  }
  for (const std::shared_ptr<TerminalSession>& s : backgroundSessions_) {
    if (s->options().machineId == machineId) held.push_back(s);
  }
  return held;
}

Future<bool> WorkspaceState::sendTerminalBinary(const std::string& machineId, TerminalBinaryFrame frame) {
  std::optional<Bytes> bytes = encodeTerminalLocal(frame);
  if (!bytes) return Future<bool>::ready(false);
  return host().sendTerminalBytes(machineId, std::string(bytes->begin(), bytes->end()));
}

TerminalSession* WorkspaceState::activeTerminal() const {
  TerminalPanePtr pane = focusedPane();
  return pane ? pane->session.get() : nullptr;
}

void WorkspaceState::addBackgroundSession(std::shared_ptr<TerminalSession> session) {
  std::erase_if(backgroundSessions_, [](const std::shared_ptr<TerminalSession>& s) { return s->disposed(); });
  if (std::find(backgroundSessions_.begin(), backgroundSessions_.end(), session) == backgroundSessions_.end()) {
    backgroundSessions_.push_back(std::move(session));
  }
}

void WorkspaceState::removeBackgroundSession(const TerminalSession& session) {
  std::erase_if(backgroundSessions_, [&](const std::shared_ptr<TerminalSession>& s) { return s.get() == &session; });
}

}  // namespace corvane
