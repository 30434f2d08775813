// The state behind the connectors page: this computer's daemon lists its
// connectors, starts and follows their sign-ins, disconnects them and adds
// custom remote servers, all through the daemon request "connectors".
//
//   ConnectorsController c(host);
//   c.refresh().ignore();
//   c.connect(c.cards()[0]).ignore();   // opens the sign-in page, polls its flow
//   c.dispose();
//
// UI loop only. No operation fails toward the page: failures end in a
// notice, in error(), or in addCustom's answer.
#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "app/platform/failure.h"
#include "ui/foundation/controller.h"

namespace corvane {

namespace json = boost::json;

struct ConnectorCard {
  std::string connector;
  std::string name;
  std::string description;
  std::string state = "not_connected";
  std::string account;
  bool custom = false;
  std::string reason;
  bool tools = false;

  bool connected() const { return state != "not_connected"; }
  // Throws std::invalid_argument when a text member holds another kind.
  static ConnectorCard fromJson(const json::object& o);
};

class AppNotifier;

// What the controller needs of the application state.
class ConnectorsHost {
 public:
  // The focused pane's machine and agent (none for a pane without one).
  struct FocusedPane {
    std::string machineId;
    std::optional<std::string> agentId;
  };
  // A machine's listed agents, and whether it is shared with the user.
  struct MachineAgents {
    bool sharedWithUser = false;
    std::vector<Agent> agents;
  };

  virtual ~ConnectorsHost() = default;
  // This computer's machine id, or none when no machine is known for it.
  virtual std::optional<std::string> localMachineId() const = 0;
  // The "connectors" request to that machine's daemon (20 s). Fails with
  // WsRequestFailure when the daemon refuses, WsStateError when it cannot
  // be reached ("Reconnect this computer to manage its connections.").
  virtual Future<json::object> connectors(const std::string& machineId, json::object payload) = 0;
  // True when the address was opened in a browser.
  virtual Future<bool> openInBrowser(const std::string& url) = 0;
  virtual std::optional<FocusedPane> focusedPane() const { return std::nullopt; }
  virtual std::optional<MachineAgents> machineAgents(const std::string& /*machineId*/) const { return std::nullopt; }
};

// The agent to suggest a restart for after a connector change.
struct RestartableAgent {
  Agent agent;
  std::string machineId;
};

class ConnectorsController final : public Controller {
 public:
  static constexpr Duration kNoticeFor = 20s;
  static constexpr Duration kPollEvery = 1s;
  static constexpr Duration kFollowFor = 360s;

  explicit ConnectorsController(ConnectorsHost& host);
  // Over the application state: this computer's machine, its daemon, the
  // focused pane and the browser.
  explicit ConnectorsController(AppNotifier& app);
  ~ConnectorsController() override;

  Future<void> refresh();
  Future<void> connect(ConnectorCard card);
  Future<void> disconnect(ConnectorCard card);
  // None on success, else the failure text for the add dialog.
  Future<std::optional<std::string>> addCustom(std::string name, std::string url, json::object headers);
  void setNotice(std::string text);
  // The focused pane's running agent when its engine takes connectors
  // ("claude", "codex", "opencode") and its machine is the user's own.
  std::optional<RestartableAgent> focusedRestartable() const;

  const std::vector<ConnectorCard>& cards() const { return cards_; }
  bool signedIn() const { return signedIn_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::set<std::string>& connecting() const { return connecting_; }
  bool shared() const { return shared_; }
  const std::string& notice() const { return notice_; }
  void dispose() override;

  // The one text a failure shows.
  static std::string failureText(std::exception_ptr error);

 private:
  Future<json::object> ask(json::object payload);
  Future<void> follow(std::string name, json::object reply);
  void changed();

  std::unique_ptr<ConnectorsHost> ownHost_;
  ConnectorsHost& host_;
  std::vector<ConnectorCard> cards_;
  bool signedIn_ = true;
  bool loading_ = false;
  std::optional<std::string> error_;
  std::set<std::string> connecting_;
  bool shared_ = false;
  std::string notice_;
  bool disposed_ = false;
  Timer noticeTimer_;
};

}  // namespace corvane
