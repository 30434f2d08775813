// Handing a running agent a task, and files, through its terminal exactly
// as if the user typed them: wait until the terminal really takes input
// (for Codex: until its composer is the last thing on screen, past any
// update menu), settle for 800 ms, paste each file, then send the text
// through the composer. A wait ends after 120 s, unless Codex is updating.
//
//   TaskDelivery delivery(loop, host);
//   std::optional<std::string> failure = co_await delivery.deliverAttachedTask("a1", files, "m1", "Fix it");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "ui/foundation/change_notifier.h"
#include "ui/foundation/controller.h"
#include "ui/foundation/future.h"

namespace corvane {

// What a delivery asks of an agent's terminal session.
class DeliveryTerminal : public ChangeNotifier {
 public:
  virtual bool acceptsInput() const = 0;
  virtual bool closed() const = 0;
  // A stream that another client controls, or a session taken over.
  virtual bool lostControl() const = 0;
  // The text of the last `rows` lines of the buffer: the visible screen.
  virtual std::vector<std::string> screenLines() const = 0;
  // Tells its listeners when the screen changes; the session's own listeners
  // hear about the session.
  virtual Listenable& screen() = 0;
  virtual Future<void> reopenWithForce() = 0;
  virtual Future<bool> pasteFile(const std::string& name, const std::vector<uint8_t>& bytes) = 0;
  virtual Future<bool> pasteText(const std::string& text) = 0;
  virtual Future<bool> sendComposerText(const std::string& text) = 0;
};

using DeliveryTerminalPtr = std::shared_ptr<DeliveryTerminal>;

struct DeliveryFile {
  std::string name = {};
  std::vector<uint8_t> bytes = {};
};

// What a delivery reads of the application state.
class TaskDeliveryHost {
 public:
  virtual ~TaskDeliveryHost() = default;
  // The machine's listed agent, if any.
  virtual std::optional<Agent> listedAgent(const std::string& machineId, const std::string& agentId) const = 0;
  // The terminal sessions of the machine's panes that show the agent.
  virtual std::vector<DeliveryTerminalPtr> paneSessions(const std::string& machineId,
                                                        const std::string& agentId) const = 0;
  // Tells its listeners on every change of the application state.
  virtual Listenable& appState() = 0;
  virtual void log(const std::string& channel, bool warning, const std::string& line) { (void)channel, (void)warning, (void)line; }
  // Resumes the agent when it is stopped; the sentence of a failed resume.
  virtual Future<std::optional<std::string>> resumeStoppedSession(const std::string& /*machineId*/,
                                                                  const std::string& /*agentId*/) {
    return Future<std::optional<std::string>>::ready(std::nullopt);
  }
  // Reveals the agent's view and selects the agent, without waiting.
  virtual void bringSessionForward(const std::string& /*machineId*/, const std::string& /*agentId*/) {}
};

enum class CodexStartup { ready, updating, waiting };

// How a Codex terminal's screen reads.
CodexStartup codexStartup(const std::vector<std::string>& lines);

class TaskDelivery final : public Controller {
 public:
  static constexpr Duration kReadyLimit = std::chrono::seconds(120);
  static constexpr Duration kSettle = std::chrono::milliseconds(800);
  using StillWanted = std::function<bool()>;

  TaskDelivery(Loop& loop, TaskDeliveryHost& host) : loop_(loop), host_(host) {}

  // The session that takes input, once it did so for 800 ms; none when the
  // wait ended first.
  Future<DeliveryTerminalPtr> readySession(std::string machineId, std::string agentId,
                                           DeliveryTerminalPtr terminal = nullptr, StillWanted stillWanted = nullptr);
  Future<std::optional<std::string>> deliverAttachedTask(std::string agentId, std::vector<DeliveryFile> files,
                                                         std::string machineId, std::string text,
                                                         DeliveryTerminalPtr terminal = nullptr,
                                                         StillWanted stillWanted = nullptr);
  Future<std::optional<std::string>> deliverTask(std::string agentId, std::string machineId, StillWanted stillWanted,
                                                 std::string text);
  // A session the routing assistant chose: resumed when stopped, brought
  // forward, then handed the task.
  Future<std::optional<std::string>> sendTaskToSession(std::string machineId, std::string agentId, std::string text,
                                                       StillWanted stillWanted);

 private:
  struct Wait;
  void check(const std::shared_ptr<Wait>& wait);
  DeliveryTerminalPtr readiness(const std::shared_ptr<Wait>& wait);
  void finish(const std::shared_ptr<Wait>& wait, DeliveryTerminalPtr answer);
  Future<bool> sendThroughComposer(DeliveryTerminalPtr session, std::string text);

  Loop& loop_;
  TaskDeliveryHost& host_;
  std::set<std::shared_ptr<Wait>> waits_;  // until each ends
};

}  // namespace corvane
