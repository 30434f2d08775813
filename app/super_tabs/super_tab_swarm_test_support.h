// A scripted Swarm call for the controller tests: answers per path prefix,
// records every call, and builds valid parts documents.
#pragma once

#include <boost/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/super_tabs/super_tab_transport.h"

namespace corvane::super_tab_testing {

// A member envelope: person `id` with `role`.
inline boost::json::object memberPart(const std::string& id, const std::string& role) {
  return {{"key", id}, {"version", 1}, {"data", {{"id", id}, {"email", id + "@example.invalid"}, {"role", role}}}};
}

// A group envelope at `version` with the conversation's data.
inline boost::json::object groupPart(const std::string& id, int64_t version = 1, boost::json::object extra = {}) {
  boost::json::object data{{"id", id}, {"title", id}, {"agentIds", boost::json::array()}, {"brief", ""}};
  for (const auto& e : extra) data[e.key()] = e.value();
  return {{"key", id}, {"version", version}, {"data", data}};
}

// A /parts answer of Swarm `tabId` with the given conversations.
inline boost::json::object partsDocument(const std::string& tabId, const std::vector<std::string>& conversations,
                                         const std::string& cursor = "c0", int64_t lastChangedAt = 10,
                                         const std::vector<std::pair<std::string, std::string>>& members = {}) {
  boost::json::object head{{"key", "head"},
                           {"version", 1},
                           {"data", {{"id", tabId}, {"name", "Team"}, {"ownerId", "p1"}, {"version", 1},
                                     {"invitations", boost::json::array()}}}};
  boost::json::array groups;
  for (const auto& id : conversations) groups.push_back(groupPart(id));
  boost::json::array people;
  for (const auto& [id, role] : members) people.push_back(memberPart(id, role));
  boost::json::object doc{{"format", 2}, {"cursor", cursor}, {"epoch", 1}, {"lastChangedAt", lastChangedAt},
                          {"head", head}, {"groups", groups}};
  if (!people.empty()) doc["members"] = std::move(people);
  return doc;
}

class ScriptedSwarm {
 public:
  using Reply = std::function<Future<boost::json::value>()>;
  struct Call {
    std::string method;
    std::string path;
    std::optional<boost::json::object> body;
  };

  // Replies for calls whose path starts with `prefix` (the longest prefix
  // wins), taken in order; the last one stays.
  void on(const std::string& prefix, Reply reply) { replies[prefix].push_back(std::move(reply)); }
  void answer(const std::string& prefix, boost::json::value data) {
    on(prefix, [data] { return Future<boost::json::value>::ready(data); });
  }
  void fail(const std::string& prefix, SuperTabFailure failure) {
    on(prefix, [failure] { return Future<boost::json::value>::failed(failure); });
  }

  SuperTabCall call() {
    return [this](std::string method, std::string path, std::optional<boost::json::object> body) {
      calls.push_back({method, path, body});
      std::string best;
      for (const auto& [prefix, list] : replies) {
        if (path.rfind(prefix, 0) == 0 && prefix.size() > best.size()) best = prefix;
      }
      auto it = replies.find(best);
      if ((it == replies.end() || it->second.empty()) && method == "GET" && path.find("/messages") != std::string::npos) {
        // A conversation nobody scripted reads as empty.
        return Future<boost::json::value>::ready(boost::json::object{{"messages", boost::json::array()}, {"next", nullptr}});
      }
      if (it == replies.end() || it->second.empty()) {
        return Future<boost::json::value>::failed(SuperTabFailure("NOT_SCRIPTED", path, 500));
      }
      Reply reply = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
      return reply();
    };
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.path);
    return out;
  }
  // The paths of the state reads alone (no message reads).
  std::vector<std::string> statePaths() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.path.find("/messages") == std::string::npos) out.push_back(c.path);
    }
    return out;
  }

  std::map<std::string, std::deque<Reply>> replies;
  std::vector<Call> calls;
};

}  // namespace corvane::super_tab_testing
