#include "app/super_tabs/super_tab_buddies.h"

#include <algorithm>

#include "app/super_tabs/super_tab_command.h"
#include "app/super_tabs/super_tab_controller.h"
#include "app/super_tabs/super_tab_read.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kBusyChange = "Another change is on its way. Try again.";

std::string sessionSourceKind(const SuperTabMessage& m) {
  return super_tab_read::textIfText(m.source, "kind").value_or("");
}

const json::object* objectAt(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v ? v->if_object() : nullptr;
}

}  // namespace

SuperTabBuddies::SuperTabBuddies(SuperTabController& controller) : c_(controller) {}

// ---- Buddy chats and buddies ---------------------------------------------------

SuperTabBuddies::ConversationPtr SuperTabBuddies::buddyChat(const std::string& projectId) const {
  if (!c_.snapshot_) return nullptr;
  ConversationPtr first;
  for (const auto& conversation : c_.snapshot_->conversations) {
    if (!conversation->isBuddyChat() || conversation->buddyOwnerId != c_.accountId_) continue;
    if (conversation->projectId != projectId) continue;
    if (conversation->buddyDefault) return conversation;
    if (!first) first = conversation;
  }
  return first;
}

SuperTabBuddies::AgentPtr SuperTabBuddies::buddy(const std::string& projectId) const {
  if (!c_.snapshot_) return nullptr;
  for (const auto& agent : c_.snapshot_->agents) {
    if (agent->personId() == c_.accountId_ && !agent->buddySession && agent->projectId == projectId) return agent;
  }
  return nullptr;
}

SuperTabBuddies::ConversationPtr SuperTabBuddies::ownBuddyChatOf(const std::string& conversationId) const {
  if (c_.takenAway_ || !c_.snapshot_) return nullptr;
  auto conversation = c_.snapshot_->conversation(conversationId);
  if (!conversation || !conversation->isBuddyChat() || conversation->buddyOwnerId != c_.accountId_) return nullptr;
  return conversation;
}

SuperTabBuddies::ConversationPtr SuperTabBuddies::ownBuddyChat() const {
  const auto& open = c_.threads_->currentThread();
  return ownBuddyChatOf(open ? open->first : c_.local_.selectedId);
}

bool SuperTabBuddies::isEarlierBuddyChat(const SuperTabConversation& conversation) const {
  return c_.snapshot_ && c_.snapshot_->swarmBuddy && conversation.kind == "buddy";
}

bool SuperTabBuddies::hiddenByBuddies(const SuperTabConversation& conversation) const {
  return conversation.audience && !conversation.isBuddyChat() && !conversation.isAgentChat();
}

std::string SuperTabBuddies::shownFor(const std::string& id) const {
  if (!c_.snapshot_) return id;
  auto conversation = c_.snapshot_->conversation(id);
  if (!conversation || !hiddenByBuddies(*conversation)) return id;
  for (const auto& project : c_.snapshot_->projects) {
    if (project.id == conversation->projectId) return project.leadConversationId;
  }
  return id;
}

std::optional<std::string> SuperTabBuddies::currentProjectId() const {
  if (!c_.snapshot_ || c_.snapshot_->projects.empty()) return std::nullopt;
  if (auto current = c_.snapshot_->conversation(c_.local_.selectedId)) {
    for (const auto& project : c_.snapshot_->projects) {
      if (project.id == current->projectId) return project.id;
    }
  }
  return c_.snapshot_->projects.front().id;
}

std::string SuperTabBuddies::generation() const {
  if (!c_.snapshot_) return "";
  for (const auto& person : c_.snapshot_->people) {
    if (person.id == c_.accountId_) return person.generation.value_or("");
  }
  return "";
}

Future<bool> SuperTabBuddies::openBuddyChat(std::string projectId) {
  if (auto chat = buddyChat(projectId)) {
    Future<bool> selecting = c_.messages_->select(chat->id);
    co_return co_await c_.life_.guard(selecting);
  }
  int64_t turn = c_.viewTurn_;
  json::object command{{"type", "buddy.chat"}};
  if (!projectId.empty()) command["projectId"] = projectId;
  std::string operationId = superTabBuddyChatOperationId(projectId, c_.accountId_, generation());
  Future<SuperTabResult> posted = c_.sender_->command(std::move(command), operationId);
  SuperTabResult result = co_await c_.life_.guard(posted);
  if (!result) co_return false;
  auto conversationId = super_tab_read::textIfText(*result, "conversationId");
  if (!conversationId || c_.viewTurn_ != turn) co_return false;
  Future<bool> selecting = c_.messages_->select(*conversationId);
  co_return co_await c_.life_.guard(selecting);
}

Future<bool> SuperTabBuddies::openCurrentBuddyChat() {
  std::optional<std::string> projectId = currentProjectId();
  if (!projectId) co_return false;
  Future<bool> opening = buddyChatOpener ? buddyChatOpener(*projectId) : openBuddyChat(*projectId);
  co_return co_await c_.life_.guard(opening);
}

// ---- Sessions ------------------------------------------------------------------

bool SuperTabBuddies::serverTakesThreadSessions() const {
  if (!c_.snapshot_ || !c_.snapshot_->threadSessions) return false;
  std::optional<MonoTime> refused = c_.sender_->newSessionRefusedAt();
  return !refused || c_.loop_.clock().now() - *refused >= kSessionsRefusedFor;
}

bool SuperTabBuddies::offersChatSessions() const {
  auto chat = ownBuddyChatOf(c_.local_.selectedId);
  return chat && c_.snapshot_->sessionsFromChat && serverTakesThreadSessions() && buddy(chat->projectId);
}

bool SuperTabBuddies::hadSession(const std::string& root) const {
  bool had = false;
  c_.threads_->eachThreadMessage(root, [&](const SuperTabMessage& m) { had = had || m.buddySession; });
  return had;
}

bool SuperTabBuddies::offersThreadSessions(const std::string& root) const {
  auto chat = ownBuddyChat();
  return chat && serverTakesThreadSessions() && (buddy(chat->projectId) || hadSession(root));
}

std::optional<std::string> SuperTabBuddies::sessionMachineName(const std::string& machineId) const {
  if (!c_.snapshot_) return std::nullopt;
  for (const auto& row : c_.snapshot_->machines) {
    if (super_tab_read::textIfText(row, "machineId") != machineId) continue;
    auto name = super_tab_read::textIfText(row, "name");
    if (!name || name->empty()) return std::nullopt;
    return superTabMachineName(*name);
  }
  return std::nullopt;
}

std::optional<std::string> SuperTabBuddies::threadSessionBlocked() const {
  auto chat = ownBuddyChat();
  if (!chat) return std::nullopt;
  if (c_.snapshot_->paused) return "New work is paused in this Swarm";
  AgentPtr agent = buddy(chat->projectId);
  if (!agent || agent->downSince) return "Start your Buddy first";
  if (agent->engine() != "claude") return "Sessions need a Claude Code Buddy";
  for (const auto& row : c_.snapshot_->machines) {
    if (super_tab_read::textIfText(row, "machineId") != agent->machineId) continue;
    const json::object* observation = objectAt(row, "observation");
    if (!observation) break;
    const json::value* capabilities = observation->if_contains("capabilities");
    const json::array* list = capabilities ? capabilities->if_array() : nullptr;
    bool able = list && std::any_of(list->begin(), list->end(), [](const json::value& v) {
                  return v.is_string() && v.get_string() == "buddySessions";
                });
    if (!able) {
      return "Update Corvane on " + sessionMachineName(agent->machineId).value_or("your Buddy's computer") +
             " to start sessions";
    }
    break;
  }
  return std::nullopt;
}

std::optional<SuperTabBuddySession> SuperTabBuddies::threadSession(const std::string& root) const {
  auto chat = ownBuddyChat();
  if (!chat) return std::nullopt;
  for (const auto& session : chat->buddySessions) {
    if (session.thread == root) return session;
  }
  return std::nullopt;
}

SuperTabBuddies::AgentPtr SuperTabBuddies::sessionAgent(const SuperTabBuddySession& session) const {
  if (!session.agentId || !c_.snapshot_) return nullptr;
  return c_.snapshot_->agent(*session.agentId);
}

Future<bool> SuperTabBuddies::endThreadSession(const std::string& root) {
  auto chat = ownBuddyChat();
  if (!chat || !threadSession(root)) return Future<bool>::ready(false);
  return sent(json::object{{"type", "buddy.sessionEnd"}, {"conversationId", chat->id}, {"thread", root},
                           {"reason", "ended"}});
}

std::optional<SuperTabMessage> SuperTabBuddies::threadSessionEnded(const std::string& root) const {
  if (!ownBuddyChat() || threadSession(root)) return std::nullopt;
  // The last ending notice, else the last session message.
  const SuperTabMessage* ended = nullptr;
  const SuperTabMessage* session = nullptr;
  auto later = [](const SuperTabMessage* best, const SuperTabMessage& m) {
    return !best || superTabMessageOrder(*best, m) < 0;
  };
  c_.threads_->eachThreadMessage(root, [&](const SuperTabMessage& m) {
    if (sessionSourceKind(m) == "buddy-session-ended" && later(ended, m)) ended = &m;
    if (m.buddySession && later(session, m)) session = &m;
  });
  if (ended) return *ended;
  if (session) return *session;
  return std::nullopt;
}

void SuperTabBuddies::chooseSessionProject(const std::string& projectId) {
  if (c_.disposed_ || c_.local_.sessionProjectId == projectId) return;
  c_.local_.sessionProjectId = projectId;
  c_.saveSoon();
  c_.changed();
}

const std::string& SuperTabBuddies::sessionProjectId() const { return c_.local_.sessionProjectId; }

// ---- Buddy commands ---------------------------------------------------------------

Future<bool> SuperTabBuddies::sent(json::object command, std::optional<std::string> operationId) {
  Future<SuperTabResult> posted = c_.sender_->command(std::move(command), std::move(operationId));
  SuperTabResult result = co_await c_.life_.guard(posted);
  co_return result.has_value();
}

std::optional<json::object> SuperTabBuddies::buddyStart(const std::string& projectId) const {
  if (!c_.snapshot_) return std::nullopt;
  auto chat = buddyChat(projectId);
  const auto& starts = c_.snapshot_->buddyStarts;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const json::object* request = objectAt(*it, "request");
    if (!request) continue;
    const json::value* session = request->if_contains("buddySession");
    if (session && !session->is_null()) continue;
    const json::object* of = objectAt(*request, "buddyOf");
    if (!of || super_tab_read::textIfText(*of, "personId") != c_.accountId_) continue;
    auto requestProject = super_tab_read::textIfText(*request, "projectId");
    bool matches = requestProject == projectId ||
                   (chat && super_tab_read::textIfText(*request, "conversationId") == chat->id) ||
                   (projectId.empty() && super_tab_read::textIfText(*request, "buddyScope") == "swarm");
    if (matches) return *it;
  }
  return std::nullopt;
}

Future<bool> SuperTabBuddies::addBuddy(std::string engine, std::string machineId, std::string projectId,
                                       std::optional<json::object> setup) {
  json::object command{{"type", "buddy.create"}};
  if (!projectId.empty()) command["projectId"] = projectId;
  command["machineId"] = machineId;
  command["engine"] = engine;
  if (setup) command["setup"] = *setup;
  Future<SuperTabResult> posted = c_.sender_->command(std::move(command));
  SuperTabResult result = co_await c_.life_.guard(posted);
  if (!result) co_return false;
  if (auto conversationId = super_tab_read::textIfText(*result, "conversationId")) {
    Future<bool> selecting = c_.messages_->select(*conversationId);
    co_await c_.life_.guard(selecting);
  }
  co_return true;
}

Future<bool> SuperTabBuddies::switchBuddyEngine(std::string engine, std::optional<std::string> conversationId) {
  json::object command{{"type", "buddy.engine"}, {"engine", engine}};
  if (conversationId) command["conversationId"] = *conversationId;
  return sent(std::move(command));
}

Future<bool> SuperTabBuddies::switchBuddyModel(std::optional<std::string> model) {
  json::object command{{"type", "buddy.model"}};
  command["gridModel"] = model ? json::value(json::string(*model)) : json::value(nullptr);
  return sent(std::move(command));
}

Future<bool> SuperTabBuddies::removeBuddy(std::string projectId) {
  json::object command{{"type", "buddy.remove"}};
  if (!projectId.empty()) command["projectId"] = projectId;
  return sent(std::move(command));
}

bool SuperTabBuddies::mayChatIn(const SuperTabConversation& conversation) const {
  if (!c_.snapshot_) return true;
  for (const auto& project : c_.snapshot_->projects) {
    if (project.id != conversation.projectId) continue;
    if (project.leadConversationId != conversation.id) return true;
    return project.canChat(c_.accountId_, c_.sender_->isOwner());
  }
  return true;
}

Future<std::optional<std::string>> SuperTabBuddies::setCanChat(std::string projectId, std::string personId,
                                                              bool granted) {
  Future<SuperTabResult> posted = c_.sender_->command(
      json::object{{"type", "project.canChat"}, {"projectId", projectId}, {"personId", personId}, {"granted", granted}});
  SuperTabResult result = co_await c_.life_.guard(posted);
  if (result) co_return std::nullopt;
  const auto& error = c_.sender_->operationError();
  co_return error ? *error : std::string(kBusyChange);
}

std::string superTabMachineName(std::string_view name) {
  static constexpr std::string_view kTeam = " · Team account";
  std::string_view suffix;
  if (name.size() >= kTeam.size() && name.substr(name.size() - kTeam.size()) == kTeam) {
    suffix = kTeam;
    name.remove_suffix(kTeam.size());
  }
  std::string rest(name);
  if (rest.size() > 6) {
    std::string tail = rest.substr(rest.size() - 6);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (tail == ".local") rest.resize(rest.size() - 6);
  }
  return rest + std::string(suffix);
}

// ---- Adding an agent ------------------------------------------------------------------

std::string superTabAddName(const Agent& agent) { return isAutomaticCorvaneName(agent.name) ? "Agent" : agent.name; }

Future<void> addSuperTabAgent(SuperTabAddAgentHost host, std::string swarmId, std::string conversationId,
                              std::string machineId, std::string agentId) {
  Future<std::shared_ptr<SuperTabController>> opening = host.open(swarmId);
  std::shared_ptr<SuperTabController> controller = co_await opening;
  Future<void> reading = controller->refresh();
  co_await reading;
  json::object command;
  auto snapshot = controller->snapshot();
  std::shared_ptr<const SuperTabAgent> present;
  if (snapshot) {
    for (const auto& a : snapshot->agents) {
      if (a->machineId == machineId && a->corvaneId == agentId) present = a;
    }
  }
  if (present) {
    command = json::object{{"type", "conversation.agent"}, {"conversationId", conversationId}, {"agentId", present->id},
                           {"present", true}, {"lead", false}};
  } else {
    std::optional<Agent> live = host.liveAgent ? host.liveAgent(machineId, agentId) : std::nullopt;
    if (!live || live->engine == "terminal") throw SuperTabFailure("AGENT_UNAVAILABLE", "Choose a running agent.", 0);
    auto orNull = [](const std::optional<std::string>& v) { return v ? json::value(json::string(*v)) : json::value(); };
    json::object configuration{{"engine", live->engine.value_or("")},
                               {"model", orNull(live->runtimeModel)},
                               {"effort", orNull(live->runtimeEffort)},
                               {"contextWindow", nullptr},
                               {"engineVersion", nullptr}};
    command = json::object{{"type", "agent.add"},          {"conversationId", conversationId},
                           {"machineId", machineId},       {"corvaneId", agentId},
                           {"name", superTabAddName(*live)}, {"lead", false},
                           {"configuration", std::move(configuration)}};
  }
  bool adds = !present;
  Future<SuperTabResult> posted = controller->sender().command(std::move(command));
  SuperTabResult result = co_await posted;
  if (!result) {
    const auto& error = controller->sender().operationError();
    throw SuperTabFailure("ADD_FAILED", error ? *error : std::string("Could not add the agent."), 0);
  }
  if (adds && host.wakeHost) {
    Future<void> waking = host.wakeHost(machineId);
    co_await waking;
  }
}

}  // namespace corvane
