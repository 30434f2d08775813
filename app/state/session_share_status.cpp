#include "app/state/session_share_status.h"

namespace corvane {

namespace json = boost::json;

std::optional<CorvaneShare> corvaneShareFrom(const json::object& reply) {
  std::optional<std::string> visibility;
  if (const json::value* link = reply.if_contains("link"); link && link->is_object()) {
    if (const json::value* v = link->get_object().if_contains("visibility"); v && v->is_string()) {
      visibility = std::string(v->get_string());
    }
  }
  int64_t people = 0;
  if (const json::value* shares = reply.if_contains("shares")) {
    if (!shares->is_array()) throw UnreadableShareReply("shares is not a list");
    people = static_cast<int64_t>(shares->get_array().size());
  }
  if (visibility == "public") return CorvaneShare{CorvaneShareAccess::publicLink, 0};
  if (visibility != "private" && people == 0) return std::nullopt;
  return CorvaneShare{CorvaneShareAccess::privateShare, people};
}

std::optional<CorvaneShare> CorvaneShareStatus::of(const std::string& machineId, const std::string& agentId) const {
  auto it = shares_.find({machineId, agentId});
  if (it == shares_.end()) return std::nullopt;
  return it->second;
}

void CorvaneShareStatus::ensure(const std::string& machineId, const std::string& agentId) {
  Pair pair{machineId, agentId};
  if (!asked_.insert(pair).second) return;
  ask(std::move(pair)).ignore();
}

Future<void> CorvaneShareStatus::ask(Pair pair) {
  try {
    auto listing = guard(list_(pair.first, pair.second));
    json::object reply = co_await listing;
    corvaneShareFrom(reply);  // an unreadable reply counts as a failed ask
    record(pair.first, pair.second, reply);
  } catch (...) {
    asked_.erase(pair);
  }
}

void CorvaneShareStatus::record(const std::string& machineId, const std::string& agentId, const json::object& reply) {
  Pair pair{machineId, agentId};
  asked_.insert(pair);
  std::optional<CorvaneShare> share;
  try {
    share = corvaneShareFrom(reply);
  } catch (const UnreadableShareReply&) {
    return;
  }
  if (share == of(machineId, agentId)) return;
  if (share) {
    shares_[pair] = *share;
  } else {
    shares_.erase(pair);
  }
  notifyListeners();
}

void CorvaneShareStatus::clear() {
  asked_.clear();
  if (shares_.empty()) return;
  shares_.clear();
  notifyListeners();
}

}  // namespace corvane
