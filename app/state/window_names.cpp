#include "app/state/window_names.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "app/core/text_units.h"

namespace corvane {

namespace json = boost::json;

namespace {

json::array textArray(const std::vector<std::string>& texts) {
  json::array out;
  for (const std::string& t : texts) out.emplace_back(t);
  return out;
}

}  // namespace

std::optional<std::string> WindowNames::nameFor(const WindowNameRequest& request, bool canAsk) {
  const std::string agentKey = json::serialize(json::array{json::value(request.machineId), textArray(request.agentIds)});
  const std::string fullKey = json::serialize(
      json::array{json::value(request.machineId), textArray(request.agentIds), textArray(request.names)});
  if (const std::optional<std::string>* answered = answers_.find(fullKey)) return *answered;
  if (machineCoolDowns_.contains(request.machineId)) return std::nullopt;
  if (canAsk && !asking_.contains(fullKey) && !pendingKeys_.contains(fullKey)) {
    asking_.insert(fullKey);
    // After the naming pass that asked.
    Loop::current().post(lifetime_.guard([this, fullKey, agentKey, request] { ask(fullKey, agentKey, request).ignore(); }));
  }
  const std::string* last = lastNames_.find(agentKey);
  return last ? std::optional(*last) : std::nullopt;
}

void WindowNames::coolDown(const std::string& machineId) {
  if (machineCoolDowns_.contains(machineId)) return;
  machineCoolDowns_[machineId] = lifetime_.startTimer(kCoolDown, [this, machineId] {
    // Moved out first: erasing the entry destroys the timer that runs this.
    Timer ended = std::move(machineCoolDowns_[machineId]);
    machineCoolDowns_.erase(machineId);
    ended.detach();
  });
}

Future<void> WindowNames::ask(std::string fullKey, std::string agentKey, WindowNameRequest request) {
  std::optional<json::object> reply;
  try {
    auto asking = lifetime_.guard(ask_(request.machineId, request.agentIds));
    reply = co_await asking;
  } catch (const std::exception&) {
  }
  asking_.erase(fullKey);
  if (!reply || reply->contains("error")) {
    coolDown(request.machineId);
    tell();
    co_return;
  }
  if (const json::value* name = reply->if_contains("name"); name && name->is_string()) {
    std::string trimmed(trimWhiteSpace(std::string_view(name->get_string())));
    if (!trimmed.empty()) {
      answers_.set(fullKey, trimmed);
      lastNames_.erase(agentKey);
      lastNames_.set(agentKey, trimmed);
      answers_.trim(kMaxEntries);
      lastNames_.trim(kMaxEntries);
      tell();
      co_return;
    }
  }
  if (const json::value* pending = reply->if_contains("pending"); pending && pending->is_bool() && pending->get_bool()) {
    pendingKeys_.insert(fullKey);
    if (!pendingTimer_.isActive()) {
      pendingTimer_ = lifetime_.startTimer(kPendingRetry, [this] {
        pendingTimer_.detach();
        pendingKeys_.clear();
        tell();
      });
    }
    co_return;
  }
  answers_.set(fullKey, std::nullopt);
  answers_.trim(kMaxEntries);
  std::erase_if(expiryTimers_, [](const Timer& t) { return !t.isActive(); });
  expiryTimers_.push_back(lifetime_.startTimer(kNoNameKept, [this, fullKey] {
    const std::optional<std::string>* kept = answers_.find(fullKey);
    if (kept && !*kept) answers_.erase(fullKey);
  }));
  if (lastNames_.erase(agentKey)) tell();
}

}  // namespace corvane
