#include "app/screens/session_close_review.h"

#include <set>

namespace corvane {

namespace {

namespace json = boost::json;

bool flagIn(const json::object& reply, std::string_view key) {
  const json::value* v = reply.if_contains(key);
  return v && v->is_bool() && v->get_bool();
}

std::optional<std::string> textIn(const json::object& reply, std::string_view key) {
  const json::value* v = reply.if_contains(key);
  if (!v || !v->is_string() || v->get_string().empty()) return std::nullopt;
  return std::string(v->get_string());
}

bool failedReply(const json::object& reply) {
  const json::value* v = reply.if_contains("error");
  return v && !v->is_null() && !(v->is_string() && v->get_string().empty());
}

struct Review {
  std::shared_ptr<SessionCloseReviewHost> host;
  std::vector<StopCandidate> sessions;
  std::optional<std::string> tabName;
  std::function<bool(const std::string&, const std::string&)> canStop;
  std::vector<SessionCloseFn> requests;
  std::vector<std::string> states;
  bool manyMachines = false;

  bool mounted() const { return host->mounted && host->mounted(); }
  bool mayStop(std::size_t i) const { return !canStop || canStop(sessions[i].machineId, sessions[i].agent.id); }
  std::string name(std::size_t i) const { return sessions[i].agent.displayName(); }

  // A session this close must leave running is never asked.
  Future<json::object> ask(std::size_t i, const std::string& mode) {
    if (!mayStop(i)) return Future<json::object>::ready(json::object{{"keptRunning", true}, {"activity", "idle"}});
    return requests[i](mode);
  }

  std::vector<SessionCloseItem> items() const {
    std::vector<SessionCloseItem> out;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      if (states[i] == "kept_running") continue;
      const StopCandidate& s = sessions[i];
      SessionCloseItem item{.name = name(i), .activity = states[i]};
      if (manyMachines) item.machine = host->machineLabel ? host->machineLabel(s.machineId) : s.machineId;
      if (host->leadProtectionReason) item.protectionReason = host->leadProtectionReason(s.machineId, s.agent.id);
      if (host->leadCoordinator) item.coordinator = host->leadCoordinator(s.machineId, s.agent.id);
      out.push_back(std::move(item));
    }
    return out;
  }

  Future<std::optional<std::string>> choose(std::optional<std::string> error) {
    if (!host->choose) return Future<std::optional<std::string>>::ready(std::nullopt);
    return host->choose(items(), std::move(error), tabName);
  }

  // No session was replaced by another one meanwhile.
  bool everySessionMatches() const {
    for (const StopCandidate& s : sessions) {
      std::optional<Agent> now = host->listedAgent ? host->listedAgent(s.machineId, s.agent.id) : std::nullopt;
      if (now && !s.agent.continuesSession(*now)) return false;
    }
    return true;
  }
};

// None when every session from `n` on was inspected (or the screen went).
Future<std::optional<std::string>> inspectFrom(std::shared_ptr<Review> r, std::size_t n) {
  for (std::size_t i = n; i < r->sessions.size(); ++i) {
    if (!r->mounted()) co_return std::nullopt;
    json::object answer = co_await r->ask(i, "inspect");
    if (!r->mounted()) co_return std::nullopt;
    if (failedReply(answer)) {
      co_return textIn(answer, "detail").value_or("Could not check " + r->name(i) + ". Nothing else will be stopped.");
    }
    if (flagIn(answer, "closed")) {
      r->states[i] = "stopped";
    } else if (flagIn(answer, "keptRunning") || !r->mayStop(i)) {
      r->states[i] = "kept_running";
    } else {
      r->states[i] = textIn(answer, "activity").value_or("unknown");
    }
  }
  co_return std::nullopt;
}

Future<bool> closeAfterError(std::shared_ptr<Review> r, std::string message) {
  std::optional<std::string> choice = co_await r->choose(std::move(message));
  if (choice != "close_view" || !r->mounted()) co_return false;
  co_return r->everySessionMatches();
}

Future<bool> runReview(std::shared_ptr<Review> r) {
  std::optional<std::string> failure = co_await inspectFrom(r, 0);
  if (!r->mounted()) co_return false;
  if (failure) co_return co_await closeAfterError(r, *failure);

  bool busy = false;
  for (const std::string& s : r->states) busy = busy || sessionCloseBusy(s);
  if (busy) {
    std::optional<std::string> choice = co_await r->choose(std::nullopt);
    if (choice != "now") co_return false;
  }
  std::string mode = busy ? "now" : "idle";

  for (std::size_t i = 0; i < r->sessions.size(); ++i) {
    if (!r->mounted()) co_return false;
    if (r->states[i] == "stopped") continue;
    json::object answer = co_await r->ask(i, mode);
    if (!r->mounted()) co_return false;
    if (flagIn(answer, "keptRunning")) {
      r->states[i] = "kept_running";
      continue;
    }
    if (textIn(answer, "error") == "SESSION_NOT_IDLE") {
      // It started working since it was inspected: look at the rest again
      // and let the user decide.
      r->states[i] = textIn(answer, "activity").value_or("unknown");
      std::optional<std::string> later = co_await inspectFrom(r, i + 1);
      if (!r->mounted()) co_return false;
      if (later) co_return co_await closeAfterError(r, *later);
      std::optional<std::string> choice = co_await r->choose(std::nullopt);
      if (choice != "now" || !r->mounted()) co_return false;
      mode = "now";
      answer = co_await r->ask(i, mode);
      if (!r->mounted()) co_return false;
      if (flagIn(answer, "keptRunning")) {
        r->states[i] = "kept_running";
        continue;
      }
    }
    const bool closed = flagIn(answer, "closed");
    if (!closed && !flagIn(answer, "deferred")) {
      r->states[i] = "unconfirmed";
      std::string message = textIn(answer, "detail").value_or("Could not confirm that " + r->name(i) +
                                                              " stopped. Its saved history is kept.");
      co_return co_await closeAfterError(r, std::move(message));
    }
    r->states[i] = closed ? "stopped" : "deferred";
  }
  co_return true;
}

}  // namespace

bool sessionCloseBusy(const std::string& state) {
  return state != "idle" && state != "kept_running" && state != "stopped";
}

Future<bool> reviewSessionClose(std::shared_ptr<SessionCloseReviewHost> host, std::vector<StopCandidate> sessions,
                                std::optional<std::string> tabName,
                                std::function<bool(const std::string&, const std::string&)> canStop) {
  if (sessions.empty()) return Future<bool>::ready(true);
  auto r = std::make_shared<Review>();
  r->host = std::move(host);
  r->tabName = std::move(tabName);
  r->canStop = std::move(canStop);
  std::set<std::string> machines;
  for (const StopCandidate& s : sessions) {
    machines.insert(s.machineId);
    r->requests.push_back(r->host->closeRequest ? r->host->closeRequest(s) : SessionCloseFn{});
  }
  r->sessions = std::move(sessions);
  r->states.assign(r->sessions.size(), "unknown");
  r->manyMachines = machines.size() > 1;
  for (std::size_t i = 0; i < r->requests.size(); ++i) {
    if (!r->requests[i]) {
      r->requests[i] = [](std::string) {
        return Future<json::object>::ready(json::object{{"error", "UNSUPPORTED"}});
      };
    }
  }
  return runReview(std::move(r));
}

}  // namespace corvane
