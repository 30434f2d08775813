#include "app/core/agent_message.h"

#include <algorithm>
#include <cmath>

#include "app/core/json_rules.h"
#include "app/core/text_units.h"

namespace corvane {

namespace json = boost::json;

namespace {

// About a hundred years either side of 1970, well inside the clock's range.
constexpr double kMessageTimeLimitMs = 3.2e12;
constexpr double kStatusAtLimit = 9.0e18;

int stateRank(AgentMessageState s) { return s == AgentMessageState::queued ? 0 : 1; }

const json::array& arrayOrEmpty(const json::value& v) {
  static const json::array kNone;
  const json::array* a = v.if_array();
  return a ? *a : kNone;
}

}  // namespace

std::string agentMessageKey(const std::string& machineId, const std::string& agentId) {
  std::string key = machineId;
  key.push_back('\0');
  key += agentId;
  return key;
}

std::optional<AgentMessageParty> AgentMessageParty::fromJson(const json::value& json) {
  if (!json.is_object()) return std::nullopt;
  std::optional<std::string> machineId = json_rules::nonEmptyString(json_rules::field(json, "machineId"));
  std::optional<std::string> agentId = json_rules::nonEmptyString(json_rules::field(json, "agentId"));
  if (!machineId || !agentId) return std::nullopt;
  return AgentMessageParty{*machineId, *agentId, json_rules::anyString(json_rules::field(json, "name")).value_or("")};
}

std::optional<AgentMessageStatus> AgentMessageStatus::fromJson(const json::value& json) {
  std::optional<AgentMessageParty> party = AgentMessageParty::fromJson(json);
  if (!party) return std::nullopt;
  std::optional<std::string> word = json_rules::anyString(json_rules::field(json, "state"));
  AgentMessageState state;
  if (word == "queued") {
    state = AgentMessageState::queued;
  } else if (word == "delivered") {
    state = AgentMessageState::delivered;
  } else if (word == "failed") {
    state = AgentMessageState::failed;
  } else {
    return std::nullopt;
  }
  int64_t at = 0;
  if (std::optional<double> n = json_rules::finiteNumber(json_rules::field(json, "at"))) {
    at = static_cast<int64_t>(std::clamp(*n, -kStatusAtLimit, kStatusAtLimit));
  }
  return AgentMessageStatus{party->machineId, party->agentId, state,
                            json_rules::nonEmptyString(json_rules::field(json, "reason")), at};
}

std::optional<AgentMessage> AgentMessage::fromJson(const json::value& json) {
  if (!json.is_object()) return std::nullopt;
  std::optional<std::string> id = json_rules::nonEmptyString(json_rules::field(json, "id"));
  std::optional<std::string> tabId = json_rules::anyString(json_rules::field(json, "tabId"));
  std::optional<std::string> text = json_rules::anyString(json_rules::field(json, "text"));
  std::optional<double> atMs = json_rules::finiteNumber(json_rules::field(json, "at"));
  std::optional<AgentMessageParty> from = AgentMessageParty::fromJson(json_rules::field(json, "from"));
  if (!id || !tabId || !text || !atMs || !from || std::abs(*atMs) > kMessageTimeLimitMs) return std::nullopt;
  AgentMessage m;
  for (const json::value& entry : arrayOrEmpty(json_rules::field(json, "to"))) {
    if (std::optional<AgentMessageParty> p = AgentMessageParty::fromJson(entry)) m.to.push_back(std::move(*p));
  }
  if (m.to.empty()) return std::nullopt;
  for (const json::value& entry : arrayOrEmpty(json_rules::field(json, "statuses"))) {
    if (std::optional<AgentMessageStatus> s = AgentMessageStatus::fromJson(entry)) m.statuses.push_back(std::move(*s));
  }
  m.id = std::move(*id);
  m.tabId = std::move(*tabId);
  m.text = std::move(*text);
  m.at = WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::milliseconds(static_cast<int64_t>(*atMs))));
  m.from = std::move(*from);
  return m;
}

std::string AgentMessage::firstLine() const {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trimWhiteSpace(std::string_view(text).substr(start, end - start));
    if (!line.empty()) return std::string(line);
    start = end + 1;
  }
  return "";
}

const AgentMessageStatus* AgentMessage::statusOf(const AgentMessageParty& party) const {
  const std::string key = party.key();
  for (const AgentMessageStatus& s : statuses) {
    if (s.key() == key) return &s;
  }
  return nullptr;
}

AgentMessage AgentMessage::merge(const AgentMessage& other) const {
  AgentMessage out = *this;
  for (const AgentMessageStatus& theirs : other.statuses) {
    const std::string key = theirs.key();
    auto kept = std::find_if(out.statuses.begin(), out.statuses.end(),
                             [&](const AgentMessageStatus& s) { return s.key() == key; });
    if (kept == out.statuses.end()) {
      out.statuses.push_back(theirs);
      continue;
    }
    const int mine = stateRank(kept->state);
    const int rank = stateRank(theirs.state);
    if (rank > mine || (rank == mine && theirs.at > kept->at)) *kept = theirs;
  }
  if (from.name.empty()) out.from = other.from;
  return out;
}

}  // namespace corvane
