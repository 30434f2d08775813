#include "app/core/task_history.h"

#include <algorithm>

#include <boost/json.hpp>

#include "app/core/agent_preference.h"
#include "app/core/text_units.h"

namespace corvane {

namespace {

namespace json = boost::json;

std::optional<std::string> validPrompt(std::string_view text) {
  std::string_view t = trimWhiteSpace(text);
  if (t.empty() || utf16Length(t) > kMaxTaskPromptLength) return std::nullopt;
  return std::string(t);
}

}  // namespace

Future<void> TaskHistory::load() {
  if (!loadTask_) loadTask_ = read();
  return *loadTask_;
}

Future<void> TaskHistory::read() {
  const uint64_t g = generation_;
  try {
    auto reading = store_.read(kTaskHistoryKey);
    std::optional<std::string> text = co_await lifetime_.guard(std::move(reading));
    if (!text || generation_ != g) co_return;
    json::value doc = json::parse(*text);
    const json::value* owner = doc.is_object() ? doc.as_object().if_contains("owner") : nullptr;
    const json::value* prompts = doc.is_object() ? doc.as_object().if_contains("prompts") : nullptr;
    if (!owner || !owner->is_string() || !prompts || !prompts->is_array()) co_return;
    owner_ = std::string(owner->as_string());
    prompts_.clear();
    for (const json::value& p : prompts->as_array()) {
      if (prompts_.size() == kTaskHistoryLength) break;
      if (!p.is_string()) continue;
      auto prompt = validPrompt(p.as_string());
      if (prompt && std::find(prompts_.begin(), prompts_.end(), *prompt) == prompts_.end()) prompts_.push_back(*prompt);
    }
  } catch (...) {
    // The history stays as it was.
  }
}

Future<void> TaskHistory::add(std::string prompt, std::optional<std::string> owner) {
  auto valid = validPrompt(prompt);
  if (!owner || !valid) co_return;
  auto loading = load();
  co_await lifetime_.guard(std::move(loading));
  ++generation_;
  if (owner != owner_) {
    owner_ = owner;
    prompts_.clear();
  }
  std::vector<std::string> next{*valid};
  for (const auto& p : prompts_) {
    if (next.size() == kTaskHistoryLength) break;
    if (p != *valid) next.push_back(p);
  }
  prompts_ = std::move(next);
  json::array list;
  for (const auto& p : prompts_) list.emplace_back(p);
  json::object doc{{"owner", *owner_}, {"prompts", std::move(list)}};
  Future<void> queued = internal::writeAfter(saveChain_, store_, kTaskHistoryKey, json::serialize(doc));
  saveChain_ = queued;
  co_await lifetime_.guard(std::move(queued));
}

std::vector<std::string> TaskHistory::recentFor(const std::optional<std::string>& owner) const {
  if (!owner || owner != owner_) return {};
  return prompts_;
}

}  // namespace corvane
