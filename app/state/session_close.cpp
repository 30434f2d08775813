#include "app/state/session_close.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "app/state/agent_machine_state.h"
#include "app/ws/ws_frame.h"

namespace corvane {

namespace json = boost::json;

namespace {

json::object refusal(const char* code, const char* detail = nullptr) {
  json::object out{{"error", code}};
  if (detail) out["detail"] = detail;
  return out;
}

constexpr char kChangedDetail[] = "The session changed. Check it before closing.";
constexpr const char* kUnsupportedDetail = kSessionCloseUnsupportedDetail;
constexpr char kUnconfirmedDetail[] = "Could not confirm the close. Check the machine connection and try again.";

bool flagOf(const json::object& reply, std::string_view key) {
  const json::value* v = reply.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

struct Prepared {
  SessionCloseHost& host;
  std::string machineId;
  Agent agent;
  std::optional<std::string> changeId;
  std::shared_ptr<AgentMachineState> state;
  int64_t epoch = 0;
  std::optional<int64_t> marker;

  bool current() const { return state && host.workCurrent(*state, epoch); }
  const Agent* listed() const { return state ? state->agent(agent.id) : nullptr; }
};

Future<json::object> closeWith(std::shared_ptr<Prepared> p, std::string mode) {
  const Agent* found = p->listed();
  std::optional<Agent> seen = found ? std::optional<Agent>(*found) : std::nullopt;
  if (!p->state || p->host.sharedFromAnotherAccount(p->machineId) || !p->current() ||
      p->host.changeMarker(*p->state, p->agent.id) != p->marker || !seen || !p->agent.continuesSession(*seen)) {
    co_return refusal("AGENT_CHANGED", kChangedDetail);
  }
  if (!p->agent.createdAt || !p->agent.closeSupported) co_return refusal("UNSUPPORTED", kUnsupportedDetail);

  json::object payload{{"agentId", p->agent.id},
                       {"sessionId", p->agent.sessionId.value_or("")},
                       {"createdAt", isoUtcMillis(*p->agent.createdAt)},
                       {"mode", mode}};
  if (p->changeId) payload["changeId"] = *p->changeId;
  json::object reply;
  bool otherFailure = false;
  try {
    auto asking = p->host.request(p->machineId, "agent_close", std::move(payload));
    reply = co_await asking;
  } catch (const WsRequestFailure& refused) {
    reply = refused.payload();
    reply["error"] = refused.error();
    if (refused.detail()) reply["detail"] = *refused.detail();
  } catch (const std::exception&) {
    otherFailure = true;
  }
  if (otherFailure) {
    // The connection failed: the machine's list says whether it closed.
    try {
      auto reloading = p->host.reloadMachine(p->machineId);
      co_await reloading;
    } catch (const std::exception&) {
    }
    const Agent* now = p->current() ? p->listed() : nullptr;
    if (now && p->agent.continuesSession(*now) && now->isStopped()) co_return json::object{{"closed", true}};
    co_return refusal("CLOSE_UNCONFIRMED", kUnconfirmedDetail);
  }
  if (!p->current()) co_return refusal("AGENT_CHANGED");
  const Agent* now = p->listed();
  if (now && !p->agent.continuesSession(*now)) co_return refusal("AGENT_CHANGED");
  if (flagOf(reply, "closed") && (!now || !now->isStopped())) {
    Agent stopped = now ? *now : *seen;
    stopped.status = "stopped";
    stopped.terminalAvailable = false;
    stopped = stopped.copyWith({.clearClosePlan = true});
    p->host.upsertAgent(*p->state, std::move(stopped));
  } else if (flagOf(reply, "cancelled") && now) {
    p->host.upsertAgent(*p->state, now->copyWith({.clearClosePlan = true}));
  }
  co_return reply;
}

}  // namespace

SessionCloseFn prepareSessionClose(SessionCloseHost& host, const std::string& machineId, const Agent& agent,
                                   std::optional<std::string> changeId) {
  auto p = std::make_shared<Prepared>(Prepared{host, machineId, agent, std::move(changeId), nullptr, 0, std::nullopt});
  p->state = host.machine(machineId);
  p->epoch = host.epoch();
  if (p->state) p->marker = host.changeMarker(*p->state, agent.id);
  return [p](std::string mode) { return closeWith(p, std::move(mode)); };
}

std::string isoUtcMillis(WallTime t) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const auto millis = static_cast<int>(ms - static_cast<int64_t>(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

}  // namespace corvane
