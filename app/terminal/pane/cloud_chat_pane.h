// The pane of an agent that runs in its provider's cloud: its transcript,
// what it is doing, the question it waits on with its choices, and a
// composer. The daemon relays both ways; the host gives the requests.
//
//   make<CloudChatPane>({.host = &host, .machineId = "m1", .agent = agent, .onClose = close});
//
// Also the close button of pane headers and the placeholder of the
// companion and devices chats.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/agent.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct CloudChatHost {
  // The daemon's `cloud_transcript` reply; none when refused or failed.
  std::function<Future<std::optional<boost::json::object>>(std::string machineId, std::string agentId, int64_t after)>
      readTranscript{};
  // Sends `text` (`cloud_send`); none on success, else the sentence to show.
  std::function<Future<std::optional<std::string>>(std::string machineId, std::string agentId, std::string text)>
      send{};
  // The options of the question the agent waits on; none without one.
  std::function<std::optional<std::vector<std::string>>(const std::string& machineId, const std::string& agentId)>
      question{};
  // Opens the rename prompt over `context` (a double click on the title).
  std::function<void(ui::BuildContext& context, const std::string& machineId, const std::string& agentId,
                     const std::string& name)>
      rename{};
  // Registers the desk dial's scroll handler (phase, delta, velocity) for
  // the agent, replacing an earlier one; answers the action that removes it.
  std::function<std::function<void()>(const std::string& machineId, const std::string& agentId,
                                      std::function<void(int64_t phase, int64_t delta, int64_t velocity)> handler)>
      registerScroll{};
};

// One transcript entry.
struct CloudChatMessage {
  bool fromPerson = false;
  std::string id;
  std::string text;
  bool operator==(const CloudChatMessage&) const = default;
};

// The entries of a transcript reply, in its order; elements without a text are skipped.
std::vector<CloudChatMessage> cloudChatMessages(const boost::json::object& reply);
// The engine's first word ("Devin Cloud" gives "Devin").
std::string cloudChatSpeaker(const Agent& agent);

class CloudChatPane final : public ui::StatefulView {
 public:
  struct Args {
    CloudChatHost* host = nullptr;
    std::string machineId;
    Agent agent;
    std::function<void()> onClose{};  // none inside a super pane
    bool visible = true;
    ui::ViewPtr activityMark{};  // the agent's, placed after the title
    ui::Key key{};
  };
  static constexpr const char* kReading = "Reading the conversation\xE2\x80\xA6";
  static constexpr const char* kSendFailed = "It could not be sent. Try again.";

  explicit CloudChatPane(Args a) : StatefulView(a.key), a_(std::move(a)) {}
  const Args& args() const { return a_; }
  std::unique_ptr<ui::State> createState() const override;

 private:
  Args a_;
};

// The close button of pane headers: "Close Pane", or "Hide terminal" inside
// a super pane.
class PaneCloseButton final : public ui::StatelessView {
 public:
  struct Args {
    std::function<void()> onPressed{};
    ui::Key key{"pane-close"};
  };
  explicit PaneCloseButton(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// What the main screen shows while the companion or devices chat opens, or
// when it is not ready.
class CorvaneConversationPlaceholder final : public ui::StatelessView {
 public:
  struct Args {
    std::string title;  // "Companion", "Devices"
    bool opening = false;
    std::optional<std::string> detail{};
    std::function<void()> onRetry{};
    ui::Key key{};
  };
  explicit CorvaneConversationPlaceholder(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

}  // namespace corvane
