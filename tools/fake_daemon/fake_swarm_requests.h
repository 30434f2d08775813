// The `super_tabs` daemon requests as the fake daemon answers them: each
// "backend" call goes to a scripted Swarm service (answers by method and
// longest path prefix; a conversation's messages read as empty), and
// demo Swarms are listed with their parts.
//
//   auto swarms = std::make_shared<FakeSwarmService>();
//   swarms->addSwarm("aaaaaaaaaaaaaaaaaaaaaaaa", "Team", {"Launch"}, "demo-account");
//   daemon.addFrameHandler(swarmRequestHandler(swarms));
//
// Thread-safe.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

class FakeSwarmService {
 public:
  // The value of calls with `method` whose path starts with `prefix`.
  void answer(const std::string& method, const std::string& prefix, json::value value);
  // Lists the Swarm (owned by `ownerId`) and answers its parts with one
  // conversation per title.
  void addSwarm(const std::string& id, const std::string& name, const std::vector<std::string>& conversations,
                const std::string& ownerId);
  // The `super_tabs` answer to `payload`: {value} or a refusal code.
  struct Answer {
    std::optional<json::value> value;
    std::optional<std::string> error;
  };
  Answer call(const json::object& payload) const;
  std::vector<json::object> received() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, json::value> answers_;
  json::array listed_;
  mutable std::vector<json::object> received_;
};

// Answers `super_tabs` frames; false for the others.
std::function<bool(FakeSession&, const json::object&)> swarmRequestHandler(std::shared_ptr<FakeSwarmService> swarms);

}  // namespace corvane::fake
