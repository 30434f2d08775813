#include "app/state/tab_activity_reader.h"

#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

std::string unreachableComputerText(bool viewerDevice) {
  return std::string("Corvane could not reach ") + (viewerDevice ? "your" : "this") +
         " computer. Check that it is online, then try again.";
}

std::optional<TabCorvaneActivity> TabCorvaneActivity::fromJson(const json::value& value) {
  const json::object* o = value.if_object();
  if (!o) return std::nullopt;
  auto text = [o](const char* key) -> std::optional<std::string> {
    const json::value* v = o->if_contains(key);
    if (!v || !v->is_string() || v->get_string().empty()) return std::nullopt;
    return std::string(v->get_string());
  };
  std::optional<std::string> machine = text("machineId");
  std::optional<std::string> agent = text("agentId");
  if (!machine || !agent) return std::nullopt;
  TabCorvaneActivity a;
  a.machineId = *machine;
  a.agentId = *agent;
  if (std::optional<std::string> state = text("state")) {
    if (*state == "working") a.state = TabCorvaneState::working;
    if (*state == "idle") a.state = TabCorvaneState::idle;
  }
  a.summary = text("summary");
  const json::value* away = o->if_contains("away");
  a.away = away && away->is_bool() && away->get_bool();
  return a;
}

Future<std::vector<TabCorvaneActivity>> TabActivityReader::read(std::string tabId) const {
  // Copied: the coroutine may outlive the reader.
  Request request = request_;
  const bool viewer = viewerDevice_;
  json::object reply;
  try {
    if (!request) throw std::logic_error("no shared-tabs request");
    json::object payload;
    payload["action"] = "tab_activity";
    payload["tabId"] = tabId;
    auto asking = request(std::move(payload));
    reply = co_await asking;
  } catch (const WsRequestFailure& refused) {
    const std::string detail = refused.detail().value_or("");
    throw SharedTabsFailure(refused.error(), detail.empty() ? refused.error() : detail);
  } catch (...) {
    throw SharedTabsFailure("UNAVAILABLE", unreachableComputerText(viewer));
  }
  std::vector<TabCorvaneActivity> out;
  const json::value* corvanes = reply.if_contains("corvanes");
  if (!corvanes || !corvanes->is_array()) co_return out;
  for (const json::value& entry : corvanes->get_array()) {
    if (std::optional<TabCorvaneActivity> a = TabCorvaneActivity::fromJson(entry)) out.push_back(std::move(*a));
  }
  co_return out;
}

}  // namespace corvane
