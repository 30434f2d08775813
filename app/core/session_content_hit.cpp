#include "app/core/session_content_hit.h"

#include <limits>

#include "app/core/json_rules.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

namespace rules = json_rules;

std::optional<WallTime> epochMillis(const boost::json::value& v) {
  auto ms = rules::integerIn(v, std::numeric_limits<int64_t>::min() / 1000000, std::numeric_limits<int64_t>::max() / 1000000);
  if (!ms) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(*ms)));
}

std::optional<ExternalSessionRef> externalOf(const boost::json::object& entry, const std::string& sessionId) {
  const boost::json::value& ext = rules::field(entry, "external");
  auto engine = rules::anyString(rules::field(entry, "engine"));
  if (!ext.is_object() || !engine) return std::nullopt;
  auto cwd = rules::anyString(rules::field(ext, "cwd"));
  if (!cwd || cwd->empty() || cwd->front() != '/') return std::nullopt;
  ExternalSessionRef ref;
  ref.sessionId = sessionId;
  ref.engine = *engine;
  ref.cwd = *cwd;
  ref.title = rules::anyString(rules::field(ext, "title")).value_or("");
  ref.origin = rules::anyString(rules::field(ext, "origin")).value_or("terminal");
  ref.open = rules::isTrue(rules::field(ext, "open"));
  ref.openIn = rules::oneOf(rules::field(ext, "openIn"), {"terminal", "app", "corvane", "maybe"});
  return ref;
}

}  // namespace

std::optional<SessionContentHit> SessionContentHit::fromJson(const std::string& machineId,
                                                             const boost::json::value& entry, int64_t order) {
  const boost::json::object* o = entry.if_object();
  if (!o) return std::nullopt;
  auto agentId = rules::anyString(rules::field(*o, "agentId"));
  auto sessionId = rules::anyString(rules::field(*o, "sessionId"));
  if (!agentId || !sessionId) return std::nullopt;
  std::optional<ExternalSessionRef> external = externalOf(*o, *sessionId);
  if (agentId->empty() && !external) return std::nullopt;
  if (!agentId->empty()) external.reset();
  SessionContentHit hit;
  hit.machineId = machineId;
  hit.agentId = *agentId;
  hit.sessionId = *sessionId;
  hit.external = std::move(external);
  hit.at = epochMillis(rules::field(*o, "at"));
  hit.lastAt = epochMillis(rules::field(*o, "lastAt"));
  hit.turn = rules::integerIn(rules::field(*o, "turn"), std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max())
                 .value_or(0);
  hit.field = rules::anyString(rules::field(*o, "field")).value_or("ask");
  hit.snippet = std::string(cutUtf16(rules::anyString(rules::field(*o, "snippet")).value_or(""), kMaxSnippet));
  hit.together = rules::isTrue(rules::field(*o, "together"));
  hit.order = order;
  return hit;
}

std::vector<SessionContentHit> SessionContentHit::listFromReply(const std::string& machineId,
                                                                const boost::json::object& reply) {
  std::vector<SessionContentHit> hits;
  if (const auto* error = reply.if_contains("error"); error && !error->is_null()) return hits;
  const boost::json::value& list = rules::field(reply, "hits");
  const boost::json::array* items = list.if_array();
  if (!items) return hits;
  for (std::size_t i = 0; i < items->size() && i < kMaxHits; ++i) {
    if (auto hit = fromJson(machineId, (*items)[i], static_cast<int64_t>(i))) hits.push_back(std::move(*hit));
  }
  return hits;
}

std::string SessionContentHit::plainSnippet() const {
  std::string plain;
  plain.reserve(snippet.size());
  for (char c : snippet) {
    if (c != '\x02' && c != '\x03') plain += c;
  }
  return plain;
}

}  // namespace corvane
