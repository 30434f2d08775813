#include "app/state/agent_profiles.h"

#include <algorithm>
#include <cmath>

#include "app/core/provider_usage.h"
#include "app/e2ee/primitives.h"
#include "ui/foundation/loop.h"

namespace corvane {

namespace json = boost::json;

std::string swarmProfileId(const std::string& machineId, const std::string& engine, const std::string& path) {
  const std::string text = machineId + ":" + engine + ":" + path;
  Bytes digest = sha256(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8 && i < digest.size(); ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::optional<int64_t> profileUsageLeft(const json::object& reply, const std::string& engine, bool legacy) {
  std::vector<ProviderUsage> readings = parseUsageReadResult(reply);
  const ProviderUsage* chosen = nullptr;
  for (const ProviderUsage& u : readings) {
    if (!chosen && (!legacy || usageProviderName(u.provider) == engine)) chosen = &u;
  }
  const UsageWindow* tightest = chosen ? chosen->tightest() : nullptr;
  if (!tightest) return std::nullopt;
  return std::clamp<int64_t>(std::llround(100 - tightest->usedPercent), 0, 100);
}

Future<void> AgentProfiles::readUsage(UsageKey key, bool legacy) {
  const auto& [machineId, engine, id] = key;
  json::object payload;
  if (!legacy) payload["profile"] = json::object{{"engine", engine}, {"id", id}};
  std::optional<int64_t> left;
  try {
    auto opening = guard(machines_.openConn(machineId));
    std::shared_ptr<MachineConn> conn = co_await opening;
    auto asking = guard(conn->request("usage_read", std::move(payload), std::chrono::seconds(10)));
    json::object reply = co_await asking;
    if (usageLeft_) left = usageLeft_(reply, engine, legacy);
    if (left) left = std::clamp<int64_t>(*left, 0, 100);
  } catch (...) {
    left.reset();
  }
  usage_[key] = Usage{Loop::current().clock().now(), left};
}

Future<std::vector<AgentProfile>> AgentProfiles::agentProfiles(std::string machineId, std::string engine) {
  std::vector<AgentProfile> out;
  if (engine != "claude" && engine != "codex") co_return out;
  std::optional<AgentMachineFacts> facts = machines_.facts(machineId);
  if (!facts || !facts->local()) co_return out;

  std::vector<std::string> observed;
  if (std::shared_ptr<AgentMachineState> state = machines_.agentState(machineId)) {
    for (const Agent& a : state->agents()) {
      const std::optional<std::string>& home = engine == "claude" ? a.claudeHome : a.codexHome;
      if (home && !home->empty()) observed.push_back(*home);
    }
  }
  json::object reply;
  try {
    auto listing = guard(list_(machineId, engine, std::move(observed)));
    reply = co_await listing;
  } catch (...) {
    co_return out;
  }
  const json::value* profiles = reply.if_contains("profiles");
  if (!profiles || !profiles->is_array()) co_return out;

  const std::string defaultId = swarmProfileId(machineId, engine, "default");
  std::vector<bool> legacyOf;
  for (const json::value& item : profiles->get_array()) {
    if (!item.is_object()) continue;
    const json::object& o = item.get_object();
    const json::value* path = o.if_contains("path");
    if (!path || !path->is_string()) continue;
    const std::string folder(path->get_string());
    const json::value* id = o.if_contains("id");
    const json::value* isDefaultFlag = o.if_contains("default");
    const json::value* offered = o.if_contains("offered");
    const json::value* label = o.if_contains("label");
    const bool legacy = engine == "claude" && id && *id == json::value("default");
    const bool noDefaultValue = !isDefaultFlag || isDefaultFlag->is_null();
    const bool isDefault = (isDefaultFlag && *isDefaultFlag == json::value(true)) || legacy ||
                           (id && id->is_string() && id->get_string() == defaultId) ||
                           (engine == "codex" && noDefaultValue && codexDefaultHome_ && folder == codexDefaultHome_());
    AgentProfile p;
    if (isDefault) {
      p.id = defaultId;
    } else if (id && id->is_string()) {
      p.id = std::string(id->get_string());
    } else {
      p.id = swarmProfileId(machineId, engine, folder);
    }
    p.home = isDefault ? "default" : folder;
    p.label = label && label->is_string() ? std::string(label->get_string()) : folder;
    p.offered = !(offered && *offered == json::value(false));
    p.canOffer = offered && offered->is_bool() && !isDefault;
    out.push_back(std::move(p));
    legacyOf.push_back(legacy);
  }

  int budget = out.size() < 2 ? 0 : kUsageReads;
  const MonoTime now = Loop::current().clock().now();
  std::vector<Future<void>> reads;
  for (std::size_t i = 0; i < out.size() && budget > 0; ++i) {
    UsageKey key{machineId, engine, out[i].id};
    auto cached = usage_.find(key);
    if (cached != usage_.end() && now - cached->second.at < kUsageFresh) continue;
    --budget;
    reads.push_back(readUsage(std::move(key), legacyOf[i]));
  }
  for (Future<void>& r : reads) {
    auto reading = guard(std::move(r));
    co_await reading;
  }
  for (AgentProfile& p : out) {
    auto cached = usage_.find(UsageKey{machineId, engine, p.id});
    if (cached != usage_.end()) p.left = cached->second.left;
  }
  co_return out;
}

}  // namespace corvane
