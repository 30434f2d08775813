// The machine requests of the application's machines state as the fake
// daemon answers them, per machine (the session's selected machine): the
// agent list, and any other request type with a reply scripted for one
// machine or for all; and the machine events sent to a machine's sessions.
//
//   auto requests = std::make_shared<FakeMachineRequests>();
//   requests->setAgents("m1", json::array{json::object{{"id", "a1"}}});
//   requests->setReply("machine_resources", {{"cpu", 0.5}});
//   serveMachineRequests(daemon, requests);           // the daemon's frame handler
//   FakeAgentHost agents(daemon, machineRequestHandler(requests));  // or both
//   sendMachineEvent(daemon, "m1", "node_status", {{"online", false}});
//
// Thread-safe. Requests without a script fall through to the daemon's own
// answers (scripted replies, else an echo).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/fake_daemon/fake_daemon.h"

namespace corvane::fake {

class FakeMachineRequests {
 public:
  // agents_list of `machineId` answers {"agents": agents}.
  void setAgents(const std::string& machineId, json::array agents);
  // A reply to `type` for one machine (or every machine when empty).
  void setReply(const std::string& type, json::object payload, const std::string& machineId = "");
  // The reply to a request of `type` from `machineId`, if scripted.
  std::optional<json::object> replyFor(const std::string& type, const std::string& machineId) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, json::array> agents_;
  std::map<std::pair<std::string, std::string>, json::object> replies_;  // (type, machine)
};

// Answers the scripted requests; false for the others.
std::function<bool(FakeSession&, const json::object&)> machineRequestHandler(
    std::shared_ptr<FakeMachineRequests> requests);
// Makes machineRequestHandler the daemon's only frame handler.
void serveMachineRequests(FakeDaemon& daemon, std::shared_ptr<FakeMachineRequests> requests);

// Sends an event frame to every open session that selected `machineId`.
void sendMachineEvent(FakeDaemon& daemon, const std::string& machineId, const std::string& type, json::object payload);

}  // namespace corvane::fake
