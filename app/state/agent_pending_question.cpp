#include "app/state/agent_pending_question.h"

#include <boost/json/serialize.hpp>

#include "app/core/text_units.h"

namespace corvane {

namespace {

// A scalar turned into text; none for objects, lists and null.
std::optional<std::string> questionTextOf(const boost::json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_bool()) return v->get_bool() ? "true" : "false";
  if (v->is_int64()) return std::to_string(v->get_int64());
  if (v->is_uint64()) return std::to_string(v->get_uint64());
  if (v->is_double()) return boost::json::serialize(*v);
  return std::nullopt;
}

}  // namespace

std::optional<PendingQuestion> PendingQuestion::fromPayload(const std::string& agentId, const std::string& machineId,
                                                            WallTime since, const boost::json::object& payload) {
  const auto* requestId = payload.if_contains("requestId");
  if (!requestId || !requestId->is_string() || requestId->get_string().empty()) return std::nullopt;
  const auto* questions = payload.if_contains("questions");
  if (!questions || !questions->is_array() || questions->get_array().empty()) return std::nullopt;
  const auto& first = questions->get_array().front();
  if (!first.is_object()) return std::nullopt;
  const auto& q = first.get_object();
  std::optional<std::string> raw = questionTextOf(q.if_contains("q"));
  if (!raw) raw = questionTextOf(q.if_contains("key"));
  std::string text(trimWhiteSpace(raw.value_or("")));
  if (text.empty()) return std::nullopt;
  PendingQuestion out;
  out.machineId = machineId;
  out.agentId = agentId;
  out.requestId = std::string(requestId->get_string());
  out.text = text;
  if (const auto* options = q.if_contains("options"); options && options->is_array()) {
    for (const auto& o : options->get_array()) {
      std::string option(trimWhiteSpace(questionTextOf(&o).value_or("")));
      if (!option.empty()) out.options.push_back(std::move(option));
    }
  }
  out.key = questionTextOf(q.if_contains("key")).value_or(text);
  const auto* multi = q.if_contains("multi");
  out.multi = multi && multi->is_bool() && multi->get_bool();
  out.since = since;
  return out;
}

}  // namespace corvane
