// Files and a task for an agent that may have no pane: the delivery uses
// the first pane session of the agent, else a short-lived background
// terminal session taken over for this client, and ends that session once
// the delivery ends. The delivery stops when the account, the sign-in or
// the machine's state object changes; from then on a background session
// sends nothing but its close.
//
//   AttachmentSessions sessions(machines, delivery, deliveryHost, terminals, host);
//   std::optional<std::string> failure = co_await sessions.deliverBackgroundAttachments("a1", files, "m1", "Go");
//
// UI loop only.
#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/agents_machines.h"
#include "app/state/delivery_terminal_session.h"
#include "app/state/task_delivery.h"
#include "app/terminal/terminal_session.h"
#include "ui/foundation/controller.h"

namespace corvane {

inline constexpr char kDeliveryMachineGone[] = "This machine is no longer available for file delivery.";
inline constexpr char kDeliveryAccountChanged[] = "The account changed. No files were sent.";
inline constexpr char kDeliveryAgentMissing[] = "The new corvane is not available on its machine.";

// The connection and account seams of a background session.
struct AttachmentSessionHost {
  std::function<std::optional<std::string>()> userId;
  std::function<int64_t()> authWork;
  std::function<std::optional<TerminalClientDescriptor>()> client;
  std::function<Future<bool>(const std::string& machineId, std::string type, boost::json::object payload)> sendFrame;
  std::function<Future<bool>(const std::string& machineId, TerminalBinaryFrame frame)> sendBinary;
  std::function<Future<void>(const std::string& machineId)> redial;
  // The workspace hands the machine's terminal traffic to the session.
  std::function<void(std::shared_ptr<TerminalSession> session)> addSession;
  std::function<void(const TerminalSession& session)> removeSession;
};

class AttachmentSessions final : public Controller {
 public:
  AttachmentSessions(AgentsMachines& machines, TaskDelivery& delivery, const TaskDeliveryHost& agents,
                     DeliveryTerminals& terminals, AttachmentSessionHost host);
  ~AttachmentSessions() override;
  void dispose() override;

  // None when delivered, else the sentence to show.
  Future<std::optional<std::string>> deliverBackgroundAttachments(std::string agentId, std::vector<DeliveryFile> files,
                                                                  std::string machineId, std::string text);
  // The background sessions whose delivery runs.
  const std::set<std::shared_ptr<TerminalSession>>& sessions() const { return sessions_; }
  // Removes, closes and disposes of every one (the account changed).
  void closeAll();

 private:
  std::shared_ptr<TerminalSession> openSession(const Agent& agent, const std::string& machineId,
                                               std::function<bool()> current);
  Future<void> end(std::shared_ptr<TerminalSession> session);

  AgentsMachines& machines_;
  TaskDelivery& delivery_;
  const TaskDeliveryHost& agents_;
  DeliveryTerminals& terminals_;
  AttachmentSessionHost host_;
  std::set<std::shared_ptr<TerminalSession>> sessions_;
};

}  // namespace corvane
