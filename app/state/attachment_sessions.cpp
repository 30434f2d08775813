#include "app/state/attachment_sessions.h"

namespace corvane {

namespace json = boost::json;

AttachmentSessions::AttachmentSessions(AgentsMachines& machines, TaskDelivery& delivery, const TaskDeliveryHost& agents,
                                       DeliveryTerminals& terminals, AttachmentSessionHost host)
    : machines_(machines), delivery_(delivery), agents_(agents), terminals_(terminals), host_(std::move(host)) {}

AttachmentSessions::~AttachmentSessions() { AttachmentSessions::dispose(); }

void AttachmentSessions::dispose() {
  // The workspace may already be gone (the state object ends it first); it
  // passes nothing to a disposed session and drops it on the next add.
  for (const std::shared_ptr<TerminalSession>& s : sessions_) s->dispose();
  sessions_.clear();
  Controller::dispose();
}

std::shared_ptr<TerminalSession> AttachmentSessions::openSession(const Agent& agent, const std::string& machineId,
                                                                 std::function<bool()> current) {
  TerminalSessionOptions options{.agentId = agent.id,
                                 .name = agent.displayName(),
                                 .engine = agent.engine.value_or(""),
                                 .machineId = machineId,
                                 .client = host_.client ? host_.client() : std::nullopt,
                                 .takeover = true};
  // Nothing of the session reaches this object once it is disposed.
  TerminalSessionCallbacks callbacks{
      .requestRedial = guard(
          [this, machineId, current]() -> Future<void> {
            if (!current() || !host_.redial) return readyVoid();
            return host_.redial(machineId);
          },
          readyVoid()),
      .sendControl = guard(
          [this, machineId, current](std::string type, json::object payload) -> Future<bool> {
            // Once the delivery is stale only the close still goes out.
            if ((type != "terminal_close" && !current()) || !host_.sendFrame) return Future<bool>::ready(false);
            return host_.sendFrame(machineId, std::move(type), std::move(payload));
          },
          Future<bool>::ready(false)),
      .sendBinary = guard(
          [this, machineId, current](TerminalBinaryFrame frame) -> Future<bool> {
            if (!current() || !host_.sendBinary) return Future<bool>::ready(false);
            return host_.sendBinary(machineId, std::move(frame));
          },
          Future<bool>::ready(false))};
  auto session = std::make_shared<TerminalSession>(std::move(options), std::move(callbacks));
  sessions_.insert(session);
  if (host_.addSession) host_.addSession(session);
  session->open().ignore();
  return session;
}

Future<void> AttachmentSessions::end(std::shared_ptr<TerminalSession> session) {
  if (!sessions_.erase(session)) co_return;
  if (host_.removeSession) host_.removeSession(*session);
  try {
    auto closing = session->close();
    co_await closing;
  } catch (...) {
    session->dispose();
    throw;
  }
  session->dispose();
}

Future<std::optional<std::string>> AttachmentSessions::deliverBackgroundAttachments(std::string agentId,
                                                                                   std::vector<DeliveryFile> files,
                                                                                   std::string machineId,
                                                                                   std::string text) {
  const std::optional<std::string> user = host_.userId ? host_.userId() : std::nullopt;
  const int64_t generation = host_.authWork ? host_.authWork() : 0;
  const std::shared_ptr<AgentMachineState> state = machines_.agentState(machineId);
  auto current = [this, user, generation, state, machineId] {
    return state && (host_.userId ? host_.userId() : std::nullopt) == user &&
           (host_.authWork ? host_.authWork() : 0) == generation && machines_.agentState(machineId) == state;
  };
  std::optional<AgentMachineFacts> facts = machines_.facts(machineId);
  if (!current() || !facts || facts->shared) co_return std::optional<std::string>(kDeliveryMachineGone);

  std::optional<Agent> agent = agents_.listedAgent(machineId, agentId);
  if (!agent) {
    try {
      auto loading = machines_.forceMachineReload(machineId);
      co_await guard(std::move(loading));
    } catch (const std::exception&) {
      // The checks below tell what is left.
    }
    if (!current()) co_return std::optional<std::string>(kDeliveryAccountChanged);
    agent = agents_.listedAgent(machineId, agentId);
    if (!agent) co_return std::optional<std::string>(kDeliveryAgentMissing);
  }

  std::vector<DeliveryTerminalPtr> panes = agents_.paneSessions(machineId, agentId);
  std::shared_ptr<TerminalSession> background;
  DeliveryTerminalPtr terminal;
  if (!panes.empty()) {
    terminal = panes.front();
  } else {
    background = openSession(*agent, machineId, current);
    terminal = terminals_.of(background);
  }

  std::optional<std::string> answer;
  std::exception_ptr failure;
  try {
    auto delivering = delivery_.deliverAttachedTask(agentId, std::move(files), machineId, std::move(text), terminal,
                                                    current);
    answer = co_await guard(std::move(delivering));
  } catch (...) {
    failure = std::current_exception();
  }
  terminal.reset();
  if (background) {
    auto ending = end(std::move(background));
    co_await guard(std::move(ending));
  }
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

void AttachmentSessions::closeAll() {
  std::set<std::shared_ptr<TerminalSession>> all = std::move(sessions_);
  sessions_.clear();
  for (const std::shared_ptr<TerminalSession>& s : all) {
    if (host_.removeSession) host_.removeSession(*s);
    [](std::shared_ptr<TerminalSession> session) -> Future<void> {
      try {
        auto closing = session->close();
        co_await closing;
      } catch (const std::exception&) {
        // Disposed of all the same.
      }
      session->dispose();
    }(s).ignore();
  }
}

}  // namespace corvane
