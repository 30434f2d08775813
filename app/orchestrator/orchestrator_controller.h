// One orchestrator project of a machine's daemon: its latest record, the
// last failure, the composer's draft, and the messages and actions on
// their way. It reads the project's status while a view follows it.
//
//   OrchestratorController c(projectId, [&](json::object p) { return agents.orchestratorRequest(m, p); });
//   c.watch();                       // reads now, then every 3 s
//   bool sent = co_await c.send("Ship it");
//   c.unwatch();
//   c.dispose();
//
// UI loop only. Every failure ends in error() as its text form; after
// dispose nothing answers, changes or notifies.
#pragma once

#include <boost/json/object.hpp>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/controller.h"

namespace corvane {

namespace json = boost::json;

// 16 secure random bytes as 32 lower-case hex digits: a new project's id
// and each message's.
std::string orchestratorRequestId();
// The text a failure shows: "Bad state: " and the message for a state
// failure, else its what().
std::string orchestratorFailureText(std::exception_ptr error);

// One entry of a project's `tasks`, read as it comes.
class OrchestratorTask {
 public:
  // None when the entry has no text `id`.
  static std::optional<OrchestratorTask> from(const json::object& entry);

  const std::string& id() const { return id_; }
  std::string title() const;
  std::string state() const;
  int64_t attempt() const;
  std::optional<std::string> agentId() const;
  std::string corvane() const;
  std::string summary() const;
  bool uncertain() const;
  bool hasViewer() const;
  std::vector<std::string> artifacts() const;
  std::optional<json::object> runtime() const;
  std::optional<std::string> error() const;
  std::optional<std::string> viewerUrl() const;
  std::string viewerName() const;
  const json::object& raw() const { return o_; }

 private:
  OrchestratorTask(json::object o, std::string id) : o_(std::move(o)), id_(std::move(id)) {}
  json::object o_;
  std::string id_;
};

class OrchestratorController final : public Controller {
 public:
  using Request = std::function<Future<json::object>(json::object payload)>;
  static constexpr Duration kPollEvery = std::chrono::seconds(3);
  static constexpr Duration kChangeFold = std::chrono::milliseconds(180);

  OrchestratorController(std::string id, Request request,
                         std::function<std::string()> newMessageId = orchestratorRequestId);

  // Views that follow the project; the first starts reading.
  void watch();
  void unwatch();
  // The daemon said the project changed: a read 180 ms later while followed.
  void changed();
  // The status read in flight, else a new one.
  Future<void> refresh();
  // True when the daemon took the message (resent with the same id while
  // the text is the one not yet taken).
  Future<bool> send(std::string text);
  // "cancel", "resume" or "retry" (with its task); true when taken.
  Future<bool> perform(std::string action, std::optional<std::string> taskId = std::nullopt);
  void dispose() override;

  const std::string& id() const { return id_; }
  const std::optional<json::object>& project() const { return project_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& draft() const { return draft_; }
  void setDraft(std::string text) { draft_ = std::move(text); }
  bool sending() const { return sending_; }
  bool performing() const { return performing_; }
  int watchers() const { return watchers_; }
  bool polling() const { return pollTimer_.isActive(); }
  bool disposed() const { return disposed_; }

  std::string state() const;
  std::optional<std::string> directorId() const;
  bool canChat() const;
  bool directorWorking() const;
  std::vector<json::object> messages() const;
  std::vector<OrchestratorTask> tasks() const;

 private:
  Future<void> read();
  // Takes the reply's project when it is this one and not older; throws
  // the state failure of a reply with `error`.
  void apply(const json::object& reply);
  void fail(std::exception_ptr error);
  void tell();

  std::string id_;
  Request request_;
  std::function<std::string()> newMessageId_;
  std::optional<json::object> project_;
  std::optional<std::string> error_;
  std::string draft_;
  bool sending_ = false;
  bool performing_ = false;
  Timer pollTimer_;
  Timer changeTimer_;
  std::optional<Future<void>> inFlightRead_;
  std::optional<std::string> pendingMessageId_;
  std::optional<std::string> pendingText_;
  bool disposed_ = false;
  int watchers_ = 0;
};

}  // namespace corvane
