#include "app/state/device_passages.h"

#include <algorithm>
#include <memory>

#include "app/state/agent_json_fields.h"
#include "app/state/workspace_state.h"
#include "app/terminal/terminal_session.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr const char* kSelectThatPane = "Select that terminal pane in Corvane first.";

bool isPassageId(const json::object& o, std::string_view key) {
  std::optional<std::string> s = jsonText(o, key);
  if (!s || s->empty() || s->size() > 64) return false;
  return std::all_of(s->begin(), s->end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool isPassageOp(const std::string& op) {
  static const char* const kOps[] = {"begin", "step", "extend", "pin", "cancel", "search", "match", "lines"};
  return std::any_of(std::begin(kOps), std::end(kOps), [&](const char* k) { return op == k; });
}

// The session the request goes to: for "cancel" any pane's of that agent;
// otherwise the focused pane's, while the app is in front and that pane is
// the agent's terminal on a machine not shared with the user.
std::shared_ptr<TerminalSession> passageTarget(const WorkspaceState& w, bool foreground, const std::string& machineId,
                                               const std::string& agentId, bool cancel) {
  if (cancel) {
    for (const TerminalPanePtr& p : w.allPanes()) {
      if (!p->isViewer() && p->machineId == machineId && p->agentId == agentId && p->session) return p->session;
    }
    return nullptr;
  }
  if (!foreground) return nullptr;
  TerminalPanePtr pane = w.focusedPane();
  if (!pane || pane->isViewer() || pane->machineId != machineId || pane->agentId != agentId) return nullptr;
  std::optional<PaneMachineFacts> machine = w.paneMachine(machineId);
  if (machine && machine->sharedWithUser) return nullptr;
  return pane->session;
}

// The request's ids, then the pane's answer (which never replaces them).
json::object passageReply(const json::object& request, const json::object& answer) {
  json::object reply;
  for (const char* key : {"selectionId", "requestId", "agentId", "machineId", "revision"}) {
    if (const json::value* v = request.if_contains(key)) reply[key] = *v;
  }
  for (const auto& field : answer) {
    if (!reply.contains(field.key())) reply[field.key()] = field.value();
  }
  return reply;
}

json::object refusal() { return json::object{{"ok", false}, {"error", kSelectThatPane}}; }

}  // namespace

bool isDevicePassageRequest(const std::string& machineId, const json::object& request) {
  if (!isPassageId(request, "selectionId") || !isPassageId(request, "requestId")) return false;
  std::optional<std::string> agentId = jsonText(request, "agentId");
  if (!agentId || agentId->empty() || agentId->size() > 200) return false;
  if (jsonText(request, "machineId") != machineId) return false;
  std::optional<int64_t> revision = jsonInteger(request, "revision");
  if (!revision || *revision <= 0) return false;
  std::optional<std::string> op = jsonText(request, "op");
  return op && isPassageOp(*op);
}

Future<std::optional<json::object>> answerDevicePassage(WorkspaceState& workspace, std::function<bool()> inForeground,
                                                        std::string machineId, json::object request) {
  if (!isDevicePassageRequest(machineId, request)) co_return std::nullopt;
  const std::string agentId = *jsonText(request, "agentId");
  const std::string op = *jsonText(request, "op");
  auto target = [&] {
    return passageTarget(workspace, inForeground && inForeground(), machineId, agentId, op == "cancel");
  };
  std::shared_ptr<TerminalSession> session = target();
  if (!session) co_return passageReply(request, refusal());
  if (op != "search" && op != "match") co_return passageReply(request, session->selectPassage(request));
  // Only a weak hold over the wait: the pane may close meanwhile.
  std::weak_ptr<TerminalSession> asked = session;
  session.reset();
  auto searching = asked.lock()->searchPassage(request);
  json::object answer = co_await searching;
  std::shared_ptr<TerminalSession> now = target();
  if (!now || now != asked.lock()) co_return passageReply(request, refusal());
  co_return passageReply(request, answer);
}

}  // namespace corvane
