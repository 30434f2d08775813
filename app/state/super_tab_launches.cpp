#include "app/state/super_tab_launches.h"

#include "app/state/agent_json_fields.h"
#include "app/super_tabs/super_tab_transport.h"

namespace corvane {

namespace json = boost::json;

namespace {

constexpr char kStartFailed[] = "The machine could not start this corvane. You can change its settings and try again.";

// One creation request; the account must be the same when it answers.
Future<json::object> askCreation(SuperTabLaunchRoad road, std::string machineId, std::string type,
                                 std::string creationId) {
  const int64_t epoch = road.epoch ? road.epoch() : 0;
  const std::optional<std::string> user = road.user ? road.user() : std::nullopt;
  Future<json::object> asked =
      road.request(std::move(machineId), std::move(type), json::object{{"creationId", creationId}},
                   kSuperTabCreationTimeout);
  json::object answer = co_await asked;
  if ((road.epoch ? road.epoch() : 0) != epoch || (road.user ? road.user() : std::nullopt) != user)
    throw SuperTabFailure("ACCOUNT_CHANGED", "The account changed.");
  co_return answer;
}

SuperTabFailure creationFailure(const char* code, std::string text) { return SuperTabFailure(code, std::move(text)); }

}  // namespace

std::function<void()> SuperTabScrollHandlers::add(const std::string& superTabId, Handler handler) {
  auto held = std::make_shared<Handler>(std::move(handler));
  handlers_[superTabId] = held;
  return [this, superTabId, weak = std::weak_ptr<Handler>(held)] {
    auto it = handlers_.find(superTabId);
    if (it != handlers_.end() && it->second == weak.lock()) handlers_.erase(it);
  };
}

bool SuperTabScrollHandlers::scroll(const json::object& payload) const {
  std::optional<std::string> id = jsonText(payload, "superTabId");
  auto it = id ? handlers_.find(*id) : handlers_.end();
  if (it == handlers_.end()) return false;
  const auto number = [&](const char* key) -> int64_t {
    const json::value* v = payload.if_contains(key);
    return v && v->is_int64() ? v->get_int64() : 0;
  };
  std::shared_ptr<Handler> handler = it->second;  // the handler may unregister itself
  (*handler)(static_cast<int>(number("phase")), number("dy"), number("velocity"));
  return true;
}

Future<json::object> cancelSuperTabCreation(SuperTabLaunchRoad road, std::string machineId, std::string creationId) {
  co_return co_await askCreation(road, std::move(machineId), "agent_create_cancel", std::move(creationId));
}

Future<Agent> recoverSuperTabCreation(SuperTabLaunchRoad road, std::string machineId, std::string creationId,
                                      bool cancelIfMissing) {
  json::object answer = co_await askCreation(road, machineId, "agent_create_status", creationId);
  const bool ours = jsonText(answer, "creationId") == creationId;
  std::string state = ours ? jsonText(answer, "state").value_or("") : "";
  if (cancelIfMissing && state == "missing") {
    answer = co_await askCreation(road, machineId, "agent_create_cancel", creationId);
    state = jsonText(answer, "state").value_or("");
  }
  if (cancelIfMissing && state == "cancelled")
    throw creationFailure("CREATION_FAILED", "The previous startup request was cancelled. Try again to start this project.");
  if (state == "failed") {
    const json::value* failure = answer.if_contains("failure");
    std::optional<std::string> detail =
        failure && failure->is_object() ? jsonNonEmpty(failure->get_object(), "detail") : std::nullopt;
    if (!detail) detail = jsonNonEmpty(answer, "error");
    throw creationFailure("CREATION_FAILED", detail.value_or(kStartFailed));
  }
  if (state == "cancelled")
    throw creationFailure("CREATION_FAILED", "This startup request was cancelled. Try again to start this project.");
  if (state == "unavailable") throw creationFailure("CREATION_STOPPED", "The corvane started and then stopped. Start it again.");
  const json::value* agent = answer.if_contains("agent");
  if (state == "created" && agent && agent->is_object()) co_return Agent::fromJson(agent->get_object());
  throw creationFailure("CREATION_PENDING",
                        "The machine has not confirmed this launch. Check status before starting another agent.");
}

}  // namespace corvane
