#include "tools/fake_daemon/fake_account_api.h"

namespace corvane::fake {

std::string successEnvelope(json::value data) {
  json::object envelope;
  envelope["success"] = true;
  envelope["data"] = std::move(data);
  return json::serialize(envelope);
}

void serveAccountApi(FakeDaemon& daemon, FakeAccount account) {
  std::vector<std::string> machineIds = daemon.options().machines;
  daemon.onHttp([account = std::move(account), machineIds](const std::string& method, const std::string& target,
                                                           const std::string&) -> std::optional<FakeDaemon::HttpAnswer> {
    if (method == "POST" && target == "/api/pair") {
      // No phone ever scans the demo's code.
      return FakeDaemon::HttpAnswer{200, json::serialize(json::object{{"error", "NO_INTENT"}})};
    }
    if (method == "POST" && target == "/api/auth/handoff") {
      return FakeDaemon::HttpAnswer{200, successEnvelope(json::object{{"code", "demo-handoff"}, {"expiresIn", 300}})};
    }
    if (method != "GET") return std::nullopt;
    if (target == "/api/machines") {
      json::array machines;
      for (const auto& id : machineIds) {
        json::object m;
        m["machineId"] = id;
        m["name"] = id;
        m["status"] = "online";
        machines.push_back(std::move(m));
      }
      return FakeDaemon::HttpAnswer{200, successEnvelope(json::object{{"machines", std::move(machines)}})};
    }
    if (target == "/api/corvane-shares") {
      return FakeDaemon::HttpAnswer{200, successEnvelope(json::object{{"machines", json::array()}})};
    }
    if (target == "/api/devices") {
      // This computer alone: the account has no phone yet.
      json::object self{{"pub", "demo-computer"},  {"label", "This computer"}, {"kind", "machine"},
                        {"fingerprint", "demo"},   {"addedAt", 1'700'000'000'000}, {"self", true}};
      if (!machineIds.empty()) self["machineId"] = machineIds.front();
      return FakeDaemon::HttpAnswer{200, json::serialize(json::object{{"members", json::array{self}}})};
    }
    if (target == "/api/auth/me") {
      json::object user{{"id", account.id}, {"email", account.email}, {"name", account.name}};
      return FakeDaemon::HttpAnswer{200, successEnvelope(json::object{{"user", std::move(user)}})};
    }
    return std::nullopt;
  });
}

}  // namespace corvane::fake
